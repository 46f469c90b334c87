import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";

export interface UnsavedChangesDialogProps {
  titulo?: string;
  /** What will be lost. */
  cuerpo: string;
  onGuardar: () => void;
  onDescartar: () => void;
  onCancelar: () => void;
}

/** Asks before unsaved changes are lost: Cancel, Discard, or Save first. It never closes itself. */
export function UnsavedChangesDialog({ titulo, cuerpo, onGuardar, onDescartar, onCancelar }: UnsavedChangesDialogProps) {
  const { t } = useTranslation();
  return (
    <DialogFrame
      titulo={titulo ?? t("pedal.unsavedTitle")}
      marca="cambios-sin-guardar"
      cuerpo={cuerpo}
      secundario={{ etiqueta: t("pedal.unsavedDiscard"), onClick: onDescartar }}
      confirmar={t("pedal.unsavedSave")}
      onConfirmar={onGuardar}
      onCancelar={onCancelar}
    />
  );
}
