import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { NoticeBox } from "@/components/ui/notice-box";
import type { InterruptedOutcome, InterruptedWrite } from "@/lib/api/types";
import { Details } from "./PedalFileNoticeDialog";
import { joinWithAnd, pairContext } from "./lists";

export interface LastWriteDialogProps {
  aviso: InterruptedWrite;
  onCerrar: () => void;
  onEntendido?: () => void;
}

const OUTCOME_KEYS: Record<InterruptedOutcome, string> = {
  noChange: "pedal.interruptedNoChange",
  completed: "pedal.interruptedCompleted",
  writtenUnverified: "pedal.interruptedWrittenUnverified",
  partial: "pedal.interruptedPartial",
  audioChanged: "pedal.interruptedAudioChanged",
  usedSince: "pedal.interruptedUsedSince",
  undiagnosable: "pedal.interruptedUndiagnosable",
  unreadable: "pedal.interruptedUnreadable",
};

const PENDING_ALERTS: Partial<Record<InterruptedOutcome, string>> = {
  partial: "pedal.interruptedPartialAlert",
  audioChanged: "pedal.interruptedAudioChangedAlert",
  writtenUnverified: "pedal.interruptedWrittenUnverifiedAlert",
};

/** What became of an earlier write that did not end, as the pedal's write marker tells it. */
export function LastWriteDialog({ aviso, onCerrar, onEntendido }: LastWriteDialogProps) {
  const { t } = useTranslation();
  const outcome = aviso.state.outcome;
  const values: Record<string, unknown> = {};
  if (outcome === "partial") {
    const context = pairContext(aviso.already_written);
    if (context) values.context = context;
  }
  if (outcome === "audioChanged") values.memories = joinWithAnd(aviso.audio_touched, t("pedal.listAnd"));
  // The audioChanged alert speaks of a loop set aside: not when the pedal holds none.
  const setAside = aviso.set_aside;
  const pendingAlert =
    outcome === "audioChanged" && setAside !== undefined && setAside.length === 0 ? undefined : PENDING_ALERTS[outcome];
  // A loop nothing shows is no longer needed stays through every write: the user is told what
  // ends the notice.
  const setAsideList = setAside !== undefined && setAside.length > 0 && (
    <>
      <ul className="mt-1 flex flex-col gap-0.5" data-apartados="true">
        {setAside.map((file) => (
          <li key={file} className="font-mono text-xs break-all">
            {file}
          </li>
        ))}
      </ul>
      <p className="mt-1" data-apartados-pista="true">
        {t("pedal.interruptedSetAsideHint")}
      </p>
    </>
  );
  const summaryContext = aviso.pair ? pairContext([aviso.pair]) : undefined;
  const summary =
    aviso.pair && aviso.target_file
      ? t("pedal.interruptedSummary", { context: summaryContext, file: aviso.target_file })
      : t("pedal.interruptedSummaryUnknown");

  return (
    <DialogFrame
      marca="escritura-interrumpida"
      titulo={t("pedal.interruptedTitle")}
      alerta={
        <>
          {pendingAlert && (
            <NoticeBox variante="warning" data-escritura-pendiente="true">
              {t(pendingAlert)}
              {outcome === "audioChanged" && setAsideList}
            </NoticeBox>
          )}
          {outcome !== "audioChanged" && setAsideList && (
            <NoticeBox variante="warning" data-apartados-alerta="true">
              {t("pedal.interruptedSetAsideAlert")}
              {setAsideList}
            </NoticeBox>
          )}
          <Details marca="data-detalles-escritura" titulo={t("pedal.interruptedDetails")}>
            <p className="text-muted-foreground">{summary}</p>
            <ul className="flex flex-col gap-1">
              {Object.entries(aviso.counters_before).map(([file, before]) => {
                const now = aviso.counters_now[file];
                return (
                  <li key={file} className="flex items-center justify-between gap-4">
                    <span className="font-mono text-xs">{file}</span>
                    <span className="font-mono text-xs tabular-nums text-muted-foreground">
                      {now === undefined ? t("pedal.counterGone", { before }) : t("pedal.counterPair", { before, now })}
                    </span>
                  </li>
                );
              })}
            </ul>
          </Details>
        </>
      }
      confirmar={t("pedal.interruptedUnderstood")}
      sinCancelar
      onConfirmar={onEntendido ?? onCerrar}
      onCancelar={onCerrar}
    >
      <p data-escritura-interrumpida="true" data-desenlace={outcome} className="text-sm text-foreground">
        {t(OUTCOME_KEYS[outcome], values)}
      </p>
    </DialogFrame>
  );
}
