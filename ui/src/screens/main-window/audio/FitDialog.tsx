import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { NoticeBox } from "@/components/ui/notice-box";
import type { Candidate, ImportProposal } from "@/lib/api/types";

export interface FitDialogProps {
  proposal: ImportProposal;
  /** Shown although "adjust" was remembered: that choice has just been forgotten. */
  vueltaAPreguntar: boolean;
  onAjustar: (measures: number, tempoTenths: number, remember: boolean) => void;
  onDejarComoEsta: (remember: boolean) => void;
}

/** The candidate the back end picked, or none when it picked none (or an index it does not hold). */
export function bestCandidate(proposal: ImportProposal): Candidate | null {
  const { best, candidates } = proposal;
  if (best === null || best === undefined) return null;
  return candidates[best] ?? null;
}

/** Asks whether to fit the memory's tempo to a loop that does not match it. */
export function FitDialog({ proposal, vueltaAPreguntar, onAjustar, onDejarComoEsta }: FitDialogProps) {
  const { t } = useTranslation();
  const [remember, setRemember] = useState(false);
  const checkboxId = useId();
  const best = bestCandidate(proposal);
  return (
    <DialogFrame
      marca="encaje"
      ancho="md"
      titulo={t("fit.title")}
      salida={{ etiqueta: t("fit.leave"), onClick: () => onDejarComoEsta(remember) }}
      confirmar={t("fit.adjust")}
      confirmarDeshabilitado={best === null}
      onConfirmar={() => {
        if (best) onAjustar(best.measures, best.tempo_tenths, remember);
      }}
      onCancelar={() => onDejarComoEsta(false)}
    >
      {proposal.anchor_source === "filename" && (
        <p data-encaje-ancla="filename" className="text-sm text-muted-foreground">
          {t("fit.fromFilename")}
        </p>
      )}
      <NoticeBox
        variante="warning"
        data-encaje-desfase={proposal.current_drift === null ? undefined : proposal.current_drift.toFixed(5)}
        data-encaje-vuelve-a-preguntar={vueltaAPreguntar ? "true" : undefined}
      >
        {t("fit.driftAlert")}
      </NoticeBox>
      <p data-encaje-pregunta="true" className="text-sm text-foreground">
        {best ? t("fit.body") : t("fit.noCandidates")}
      </p>
      <label htmlFor={checkboxId} className="flex items-center gap-2 text-sm text-foreground">
        <input
          id={checkboxId}
          type="checkbox"
          data-encaje-recordar="true"
          className="size-4 accent-[var(--action)]"
          checked={remember}
          onChange={(e) => setRemember(e.target.checked)}
        />
        {t("fit.applyToFollowing")}
      </label>
    </DialogFrame>
  );
}
