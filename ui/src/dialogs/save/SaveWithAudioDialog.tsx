import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { NoticeBox } from "@/components/ui/notice-box";
import { currentLanguage } from "@/i18n";
import type { AudioSavePlan } from "@/lib/api/types";
import { formatSize } from "@/lib/format";

export interface SaveWithAudioDialogProps {
  plan: AudioSavePlan;
  onConfirmar: () => void;
  onCancelar: () => void;
}

/** Unknown free space never counts as too little. */
export function lacksSpace(total: number, free: number | null): boolean {
  return free !== null && total > free;
}

/** Asks before a save copies audio, and refuses a destination without room for it. */
export function SaveWithAudioDialog({ plan, onConfirmar, onCancelar }: SaveWithAudioDialogProps) {
  const { t } = useTranslation();
  const locale = currentLanguage();
  const noSpace = lacksSpace(plan.total_bytes, plan.free_bytes);
  return (
    <DialogFrame
      marca="guardar-con-audio"
      titulo={t("saveAudio.title")}
      cuerpo={t("saveAudio.hint", { count: plan.files, size: formatSize(plan.total_bytes, locale) })}
      alerta={
        noSpace && (
          <NoticeBox variante="warning" data-sin-espacio-aviso="true">
            {t("saveAudio.noSpace", { free: formatSize(plan.free_bytes ?? 0, locale) })}
          </NoticeBox>
        )
      }
      confirmar={t("saveAudio.confirm")}
      confirmarDeshabilitado={noSpace}
      onConfirmar={onConfirmar}
      onCancelar={onCancelar}
    />
  );
}
