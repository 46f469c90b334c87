import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { FieldRow } from "@/components/ui/field-row";
import { Select } from "@/components/ui/select";
import type { MemoryRow } from "@/lib/api/types";
import { DialogError } from "./DialogError";
import { padMemory } from "./batch-rules";

export interface ReplicateDialogProps {
  rows: readonly MemoryRow[];
  seleccion: readonly number[];
  onReplicar: (source: number) => void;
  onCancelar: () => void;
  /** The last refusal of this dialog's command. */
  error?: string | null;
}

export function ReplicateDialog({ rows, seleccion, onReplicar, onCancelar, error }: ReplicateDialogProps) {
  const { t } = useTranslation();
  const [source, setSource] = useState(() => (rows.length > 0 ? rows[0].index : 1));
  const count = seleccion.filter((n) => n !== source).length;
  return (
    <DialogFrame
      marca="replicar"
      titulo={t("batch.replicateTitle")}
      cuerpo={t("batch.replicateSummary", { count, source })}
      alerta={<DialogError texto={error} />}
      confirmar={t("batch.replicateAction")}
      confirmarDeshabilitado={count === 0}
      onConfirmar={() => onReplicar(source)}
      onCancelar={onCancelar}
    >
      <FieldRow id="lote-origen" etiqueta={t("batch.source")}>
        <Select id="lote-origen" data-lote-origen="true" value={String(source)} onChange={(e) => setSource(Number(e.target.value))}>
          {rows.map((row) => (
            <option key={row.index} value={row.index}>
              {`${padMemory(row.index)} · ${row.name.trim() || t("memory.unnamed")}`}
            </option>
          ))}
        </Select>
      </FieldRow>
    </DialogFrame>
  );
}
