import { Combobox, type ComboboxOption } from "@/components/ui/combobox";
import { errorId } from "@/components/ui/field-row";
import type { FieldDef } from "@/lib/api/types";
import { readWholeNumber } from "./display";
import { CharEditor } from "./CharEditor";
import type { OnEdit } from "./edit";
import { NumberEditor } from "./NumberEditor";

export interface FieldEditorProps {
  id: string;
  seccion: string;
  campo: FieldDef;
  valorCrudo: string;
  onEdit: OnEdit;
  /** The interface language: "en", "es" or "fr". */
  locale: string;
  /** The row shows an error for this control. */
  invalido?: boolean;
}

// Id of the extra option that stands for a raw value the profile does not list.
const UNLISTED = "crudo";

/** The enum's options and the selected id; an unlisted raw value comes first, labelled by itself. */
export function enumOptions(campo: FieldDef, valorCrudo: string): { opciones: ComboboxOption[]; valor: string } {
  const listed = campo.values.map((v, i) => ({ id: String(i), etiqueta: v }));
  const n = readWholeNumber(valorCrudo);
  if (n === null || n < 0 || n >= campo.values.length) {
    return { opciones: [{ id: UNLISTED, etiqueta: valorCrudo }, ...listed], valor: UNLISTED };
  }
  return { opciones: listed, valor: String(n) };
}

/** The control for one profile field, chosen by its kind. */
export function FieldEditor({ id, seccion, campo, valorCrudo, onEdit, locale, invalido = false }: FieldEditorProps) {
  const ariaError = invalido ? errorId(id) : undefined;
  if (campo.kind === "raw") {
    return (
      <output
        id={id}
        data-campo-crudo={campo.name}
        aria-invalid={invalido || undefined}
        aria-describedby={ariaError}
        className="flex h-field-h w-full items-center overflow-hidden rounded-md border border-field-border bg-field-bg px-3 font-mono text-sm text-muted-foreground"
      >
        <span className="truncate">{valorCrudo}</span>
      </output>
    );
  }
  if (campo.kind === "enum") {
    const { opciones, valor } = enumOptions(campo, valorCrudo);
    return (
      <Combobox
        id={id}
        opciones={opciones}
        valor={valor}
        data-campo-enum={campo.name}
        aria-invalid={invalido || undefined}
        aria-describedby={ariaError}
        onChange={(chosen) => {
          // Choosing the unlisted value keeps it as it is; any listed one is sent, even the stored one.
          if (chosen === UNLISTED) return;
          void onEdit(seccion, campo.name, campo.values[Number(chosen)]);
        }}
      />
    );
  }
  if (campo.kind === "char") {
    return <CharEditor id={id} seccion={seccion} campo={campo} valorCrudo={valorCrudo} onEdit={onEdit} ariaError={ariaError} />;
  }
  return (
    <NumberEditor id={id} seccion={seccion} campo={campo} valorCrudo={valorCrudo} onEdit={onEdit} locale={locale} ariaError={ariaError} />
  );
}
