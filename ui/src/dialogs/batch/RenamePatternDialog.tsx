import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { FieldRow } from "@/components/ui/field-row";
import { Input } from "@/components/ui/input";
import { DialogError } from "./DialogError";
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
  const [prefix, setPrefix] = useState("");
  const count = seleccion.length;
  const first = patternName(prefix, 1, maximoNombre);
  const last = patternName(prefix, count, maximoNombre);
  return (
    <DialogFrame
      marca="renombrar"
      titulo={t("batch.renameTitle")}
      cuerpo={t("batch.renameSummary", { count, first, last })}
      alerta={<DialogError texto={error} />}
      confirmar={t("batch.renameAction")}
      confirmarDeshabilitado={prefix.trim() === ""}
      onConfirmar={() => onRenombrar(prefix)}
      onCancelar={onCancelar}
    >
      <FieldRow id="lote-prefijo" etiqueta={t("batch.prefix")}>
        <Input
          id="lote-prefijo"
          data-lote-prefijo="true"
          autoComplete="off"
          spellCheck={false}
          maxLength={maximoNombre}
          value={prefix}
          sufijo={`${prefix.length}/${maximoNombre}`}
          onChange={(e) => setPrefix(e.target.value)}
        />
      </FieldRow>
    </DialogFrame>
  );
}
