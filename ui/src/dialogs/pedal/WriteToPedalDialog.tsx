import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { NoticeBox } from "@/components/ui/notice-box";
import { currentLanguage } from "@/i18n";
import type { PendingWrite } from "@/lib/api/types";
import { formatSize } from "@/lib/format";
import { lacksSpace } from "../save/SaveWithAudioDialog";
import { pairScope } from "./lists";

export interface WriteToPedalDialogProps {
  pendiente: PendingWrite;
  /** The pedal's content is being saved as a package: nothing else may start meanwhile. */
  guardandoPedal: boolean;
  pedalGuardado: string | null;
  errorAlGuardarPedal: string | null;
  onGuardarPedal: () => void;
  onConfirmar: () => void;
  onCancelar: () => void;
}

/** What a write to the pedal will change, with the way to keep the pedal's content first. */
export function WriteToPedalDialog(props: WriteToPedalDialogProps) {
  const { t } = useTranslation();
  const locale = currentLanguage();
  const { pendiente, guardandoPedal } = props;
  const { audio } = pendiente;
  const nothing = pendiente.pairs.length === 0;
  const noSpace = lacksSpace(audio.total_bytes, audio.free_bytes);
  const context = pairScope(pendiente.pairs);

  let body: string;
  if (nothing) body = t("pedal.writeNothing");
  else if (audio.files > 0) body = t("pedal.writeSummaryAudio", { context, count: audio.files, size: formatSize(audio.total_bytes, locale) });
  else body = t("pedal.writeSummary", { context });

  let alert: ReactNode = null;
  if (!nothing) {
    const notice = (variante: "warning" | "error", text: string) => (
      <NoticeBox variante={variante} role={variante === "error" ? "alert" : undefined} data-escritura-aviso="true">
        {text}
      </NoticeBox>
    );
    const list = (numbers: number[]) => ({ count: numbers.length, memories: numbers.join(", ") });
    if (props.errorAlGuardarPedal) alert = notice("error", props.errorAlGuardarPedal);
    else if (noSpace) alert = notice("warning", t("pedal.writeAudioNoSpace", { free: formatSize(audio.free_bytes ?? 0, locale) }));
    else if (pendiente.audio_unreadable.length > 0) alert = notice("warning", t("pedal.writeAudioUnreadable", list(pendiente.audio_unreadable)));
    else if (audio.replaces.length > 0) alert = notice("warning", t("pedal.writeAudioReplaces", list(audio.replaces)));
    else alert = notice("warning", t("pedal.writeAlert"));
  }

  return (
    <DialogFrame
      marca="escribir-al-pedal"
      ancho="md"
      titulo={t("pedal.writeTitle")}
      cuerpo={body}
      alerta={alert}
      izquierda={
        nothing ? undefined : {
                etiqueta: t(guardandoPedal ? "pedal.savingPedalScene" : "pedal.savePedalScene"),
                onClick: props.onGuardarPedal,
                deshabilitado: guardandoPedal,
              }
      }
      cancelarDeshabilitado={guardandoPedal}
      confirmar={t("pedal.writeConfirm")}
      confirmarDeshabilitado={nothing || noSpace || guardandoPedal}
      onConfirmar={props.onConfirmar}
      // While the pedal's content is copied out, the dialog stays: its plan is still the one to write.
      onCancelar={guardandoPedal ? () => {} : props.onCancelar}
    >
      {props.pedalGuardado != null && !nothing && (
        <NoticeBox variante="success" role="status" data-pedal-guardado="true">
          {t("pedal.pedalSceneSaved", { name: props.pedalGuardado })}
        </NoticeBox>
      )}
    </DialogFrame>
  );
}
