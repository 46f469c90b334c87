import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { NoticeBox } from "@/components/ui/notice-box";

export interface WritingDialogProps {
  /** The user asked to quit during the write: say why the window stays. */
  cierreRetenido?: boolean;
}

const ignore = () => {};

/** Covers the window while a write to the pedal runs; it has no way out. */
export function WritingDialog({ cierreRetenido = false }: WritingDialogProps) {
  const { t } = useTranslation();
  return (
    <DialogFrame
      marca="escribiendo-pedal"
      titulo={t("pedal.writingTitle")}
      cuerpo={t("pedal.writingBody")}
      alerta={
        cierreRetenido && (
          <NoticeBox variante="info" role="status" data-cierre-retenido="true">
            {t("quit.waitForWrite")}
          </NoticeBox>
        )
      }
      sinPie
      onCancelar={ignore}
    />
  );
}
