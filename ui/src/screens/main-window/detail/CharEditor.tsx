import type { KeyboardEvent } from "react";
import { Input } from "@/components/ui/input";
import type { FieldDef } from "@/lib/api/types";
import { readWholeNumber } from "./display";
import type { OnEdit } from "./edit";
import { useDraft } from "./pending";

export interface CharEditorProps {
  id: string;
  seccion: string;
  campo: FieldDef;
  valorCrudo: string;
  onEdit: OnEdit;
  ariaError?: string | null;
}

/** The character a raw ASCII code stands for; a code with no visible character shows as it is. */
export function charOf(raw: string): string {
  const n = readWholeNumber(raw);
  return n !== null && n >= 32 && n <= 126 ? String.fromCharCode(n) : raw;
}

/** One character outside the name: the back end takes the character itself, not its code. */
export function CharEditor({ id, seccion, campo, valorCrudo, onEdit, ariaError }: CharEditorProps) {
  const draft = useDraft(charOf(valorCrudo), (text) => onEdit(seccion, campo.name, text));
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    draft.commit();
  };
  return (
    <Input
      id={id}
      value={draft.text}
      maxLength={1}
      autoComplete="off"
      spellCheck={false}
      data-campo-caracter={campo.name}
      className="font-mono"
      aria-invalid={ariaError ? true : undefined}
      aria-describedby={ariaError ?? undefined}
      onChange={(e) => draft.setText(e.target.value)}
      onBlur={draft.commit}
      onKeyDown={onKeyDown}
    />
  );
}
