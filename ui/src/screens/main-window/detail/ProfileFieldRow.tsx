import { useState } from "react";
import { useTranslation } from "react-i18next";
import { FieldRow } from "@/components/ui/field-row";
import { currentLanguage } from "@/i18n";
import type { FieldDef } from "@/lib/api/types";
import { fieldId } from "./display";
import type { OnEdit } from "./edit";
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
  const [error, setError] = useState<string | null>(null);
  const id = fieldId(seccion, campo.name);
  const edit: OnEdit = async (s, f, v) => {
    const result = await onEdit(s, f, v);
    setError(typeof result === "string" ? result : null);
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
