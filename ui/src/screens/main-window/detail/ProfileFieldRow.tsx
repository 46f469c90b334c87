import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useFailureSentence } from "@/lib/api/failures";
import { FieldRow } from "@/components/ui/field-row";
import { currentLanguage } from "@/i18n";
import type { FieldDef } from "@/lib/api/types";
import { fieldId } from "./display";
import type { OnEdit } from "./edit";
import type { Refusal } from "./pending";
import { FieldEditor } from "./FieldEditor";
import { FieldMarks } from "./FieldMarks";

export interface ProfileFieldRowProps {
  seccion: string;
  campo: FieldDef;
  valorCrudo: string;
  onEdit: OnEdit;
}

/** One profile field: label, help, marks, its editor and the message of its last refused value. */
export function ProfileFieldRow({ seccion, campo, valorCrudo, onEdit }: ProfileFieldRowProps) {
  useTranslation(); // redraws on a language change
  const sentence = useFailureSentence();
  // The refusal is kept as it came, so a language switch redraws its text.
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const error = refusal === null ? null : sentence(refusal);
  const id = fieldId(seccion, campo.name);
  const edit: OnEdit = async (s, f, v) => {
    const result = await onEdit(s, f, v);
    setRefusal(result ?? null);
    return result;
  };
  return (
    <FieldRow
      id={id}
      etiqueta={campo.label ?? campo.name}
      etiquetaEnMayuscula={campo.label === null}
      ayuda={campo.notes}
      marcas={<FieldMarks campo={campo} />}
      error={error}
    >
      <FieldEditor
        id={id}
        seccion={seccion}
        campo={campo}
        valorCrudo={valorCrudo}
        onEdit={edit}
        locale={currentLanguage()}
        invalido={error !== null}
      />
    </FieldRow>
  );
}
