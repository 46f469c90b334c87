import { useTranslation } from "react-i18next";
import { NameDialog } from "./NameDialog";
import { patternName } from "./batch-rules";

export interface RenamePatternDialogProps {
  seleccion: readonly number[];
  maximoNombre: number;
  onRenombrar: (prefix: string) => void;
  onCancelar: () => void;
  error?: string | null;
}

export function RenamePatternDialog({ seleccion, maximoNombre, onRenombrar, onCancelar, error }: RenamePatternDialogProps) {
  const { t } = useTranslation();
  const count = seleccion.length;
  return (
    <NameDialog
      marca="renombrar"
      titulo={t("batch.renameTitle")}
      cuerpo={(prefix) =>
        t("batch.renameSummary", { count, first: patternName(prefix, 1, maximoNombre), last: patternName(prefix, count, maximoNombre) })
      }
      confirmar={t("batch.renameAction")}
      campoId="lote-prefijo"
      etiqueta={t("batch.prefix")}
      entrada={{ "data-lote-prefijo": "true", spellCheck: false, maxLength: maximoNombre }}
      sufijo={(prefix) => `${prefix.length}/${maximoNombre}`}
      error={error}
      onConfirmar={onRenombrar}
      onCancelar={onCancelar}
    />
  );
}
