import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "@/components/ui/dialog-frame";
import { FieldRow } from "@/components/ui/field-row";
import { Select } from "@/components/ui/select";
import type { DeviceProfile, FieldDef } from "@/lib/api/types";
import { toLocaleDecimal } from "@/lib/format";
import { FieldEditor, rawToDisplay } from "@/screens/main-window/detail";
import { charOf } from "@/screens/main-window/detail/CharEditor";
import { readWholeNumber } from "@/screens/main-window/detail/display";
import { DialogError } from "./DialogError";
import { batchFields, batchInitialValue, fieldLabel } from "./batch-rules";

export interface ApplyValueDialogProps {
  profile: DeviceProfile;
  seleccion: readonly number[];
  onAplicar: (section: string, field: string, value: string) => void;
  onCancelar: () => void;
  error?: string | null;
}

/** What the value editor shows before anything is typed or picked, as it would send it. */
export function editorStartValue(field: FieldDef): string | null {
  const raw = batchInitialValue(field);
  if (field.kind === "enum") {
    const n = readWholeNumber(raw);
    return n !== null && n >= 0 && n < field.values.length ? field.values[n] : null;
  }
  if (field.kind === "char") return charOf(raw);
  return rawToDisplay(field, raw);
}

/**
 * One setting's value for every selected memory. The chosen value is the editor's starting value
 * until the editor commits one (an entry picked; Enter, or leaving it, with a changed text), so the
 * summary never shows a text still being typed. Clicking Apply leaves the editor first, which
 * commits what it holds.
 */
export function ApplyValueDialog({ profile, seleccion, onAplicar, onCancelar, error }: ApplyValueDialogProps) {
  const { t, i18n } = useTranslation();
  const locale = i18n.resolvedLanguage ?? "en";
  const fields = useMemo(() => batchFields(profile), [profile]);
  const [key, setKey] = useState(() => fields[0]?.key ?? "");
  const chosen = fields.find((f) => f.key === key) ?? null;
  const [value, setChosenValue] = useState<string | null>(() => (chosen ? editorStartValue(chosen.field) : null));
  // Apply reads the value committed last, also when the commit (leaving the editor for the button)
  // has not been drawn yet.
  const committed = useRef(value);
  const setValue = (next: string | null) => {
    committed.current = next;
    setChosenValue(next);
  };

  const choose = (next: string) => {
    setKey(next);
    const field = fields.find((f) => f.key === next);
    setValue(field ? editorStartValue(field.field) : null);
  };

  const shownValue = value === null || value === "" ? "—" : chosen?.field.kind === "enum" ? value : toLocaleDecimal(value, locale);
  return (
    <DialogFrame
      marca="aplicar-valor"
      titulo={t("batch.applyValue")}
      cuerpo={t("batch.applySummary", { count: seleccion.length, field: chosen ? fieldLabel(chosen.field) : "", value: shownValue })}
      alerta={<DialogError texto={error} />}
      confirmar={t("batch.apply")}
      confirmarDeshabilitado={!chosen || value === null || value.trim() === ""}
      onConfirmar={() => {
        const now = committed.current;
        if (chosen && now !== null && now.trim() !== "") onAplicar(chosen.section.name, chosen.field.name, now);
      }}
      onCancelar={onCancelar}
    >
      <FieldRow id="lote-campo" etiqueta={t("batch.field")}>
        <Select id="lote-campo" data-lote-campo="true" value={key} onChange={(e) => choose(e.target.value)} disabled={fields.length === 0}>
          {fields.map((f) => (
            <option key={f.key} value={f.key}>
              {`${f.section.name} · ${fieldLabel(f.field)}`}
            </option>
          ))}
        </Select>
      </FieldRow>
      {chosen && (
        <FieldRow id="lote-valor" etiqueta={t("batch.value")}>
          <FieldEditor
            key={chosen.key}
            id="lote-valor"
            seccion={chosen.section.name}
            campo={chosen.field}
            valorCrudo={batchInitialValue(chosen.field)}
            locale={locale}
            onEdit={(_, __, v) => {
              setValue(v);
              return Promise.resolve(null);
            }}
          />
        </FieldRow>
      )}
    </DialogFrame>
  );
}
