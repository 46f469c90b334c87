import { useTranslation } from "react-i18next";
import type { FieldDef } from "@/lib/api/types";
import { mergeClasses } from "@/lib/utils";

type MarkKey = "incomplete" | "unverified" | "readonly";

const texts: Record<MarkKey, { text: string; hint: string }> = {
  incomplete: { text: "panel.incomplete", hint: "panel.incompleteHint" },
  unverified: { text: "panel.unverified", hint: "panel.unverifiedHint" },
  readonly: { text: "panel.readOnly", hint: "panel.readOnlyHint" },
};

/** The marks a field carries, in the order they are shown. */
export function fieldMarks(campo: FieldDef): MarkKey[] {
  const marks: MarkKey[] = [];
  if (campo.values_incomplete) marks.push("incomplete");
  else if (!campo.verified) marks.push("unverified");
  if (campo.kind === "raw") marks.push("readonly");
  return marks;
}

export interface FieldMarksProps {
  campo: FieldDef;
}

/** Small pills on the label line: one at its right end, two or more on a line of their own below. */
export function FieldMarks({ campo }: FieldMarksProps) {
  const { t } = useTranslation();
  const marks = fieldMarks(campo);
  if (marks.length === 0) return null;
  return (
    <span className={mergeClasses("flex gap-1", marks.length === 1 ? "ml-auto" : "basis-full")}>
      {marks.map((key) => (
        <span
          key={key}
          data-marca={key}
          title={t(texts[key].hint)}
          className="whitespace-nowrap rounded-full border px-2 py-0.5 text-[10px] uppercase tracking-wider text-muted-foreground"
        >
          {t(texts[key].text)}
        </span>
      ))}
    </span>
  );
}
