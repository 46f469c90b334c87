import { useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { useFailureSentence } from "@/lib/api/failures";
import { errorId, FieldRow } from "@/components/ui/field-row";
import { Input } from "@/components/ui/input";
import { NAME_FIELD_ID } from "./display";
import type { OnEdit } from "./edit";
import { useDraft, type Refusal } from "./pending";

export interface MemoryNameFieldProps {
  /** The name section's name, sent as both the section and the field. */
  seccion: string;
  /** The name's length in characters. */
  maximo: number;
  valor: string;
  onEdit: OnEdit;
}

/** The memory's name, sent whole and untrimmed; the pedal's limit is the input's. */
export function MemoryNameField({ seccion, maximo, valor, onEdit }: MemoryNameFieldProps) {
  const { t } = useTranslation();
  const sentence = useFailureSentence();
  // The refusal is kept as it came, so a language switch redraws its text.
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const error = refusal === null ? null : sentence(refusal);
  const draft = useDraft(valor, async (text) => {
    const result = await onEdit(seccion, seccion, text);
    setRefusal(result ?? null);
    return result;
  });
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    draft.commit();
  };
  return (
    <FieldRow id={NAME_FIELD_ID} etiqueta={seccion} etiquetaOculta error={error} data-campo-nombre-contenedor="true">
      <Input
        id={NAME_FIELD_ID}
        data-campo-nombre={maximo}
        maxLength={maximo}
        autoComplete="off"
        spellCheck={false}
        placeholder={t("memory.unnamed")}
        sufijo={t("panel.nameCounter", { used: draft.text.length, max: maximo })}
        aria-invalid={error !== null || undefined}
        aria-describedby={error !== null ? errorId(NAME_FIELD_ID) : undefined}
        value={draft.text}
        onChange={(e) => draft.setText(e.target.value)}
        onBlur={draft.commit}
        onKeyDown={onKeyDown}
      />
    </FieldRow>
  );
}
