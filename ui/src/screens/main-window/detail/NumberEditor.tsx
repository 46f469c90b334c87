import type { KeyboardEvent } from "react";
import { Input } from "@/components/ui/input";
import type { FieldDef } from "@/lib/api/types";
import { parseLocaleDecimal, toLocaleDecimal } from "@/lib/format";
import { rangeText, rawToDisplay } from "./display";
import type { OnEdit } from "./edit";
import { useDraft } from "./pending";

export interface NumberEditorProps {
  id: string;
  seccion: string;
  campo: FieldDef;
  valorCrudo: string;
  onEdit: OnEdit;
  /** The interface language: "en", "es" or "fr". */
  locale: string;
  /** The id of the error text under the field, while it shows one. */
  ariaError?: string | null;
}

/** A number in displayed form, typed with either decimal separator and sent with ".". */
export function NumberEditor({ id, seccion, campo, valorCrudo, onEdit, locale, ariaError }: NumberEditorProps) {
  const shown = toLocaleDecimal(rawToDisplay(campo, valorCrudo), locale);
  const draft = useDraft(shown, (text) => onEdit(seccion, campo.name, parseLocaleDecimal(text, locale)));
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    draft.commit();
  };
  return (
    <Input
      id={id}
      value={draft.text}
      inputMode="decimal"
      autoComplete="off"
      spellCheck={false}
      data-campo-numero={campo.name}
      className="font-mono tabular-nums"
      sufijo={rangeText(campo, locale) || null}
      aria-invalid={ariaError ? true : undefined}
      aria-describedby={ariaError ?? undefined}
      onChange={(e) => draft.setText(e.target.value)}
      onBlur={draft.commit}
      onKeyDown={onKeyDown}
    />
  );
}
