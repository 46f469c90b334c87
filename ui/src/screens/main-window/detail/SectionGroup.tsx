import { memo, useId, useState } from "react";
import { ChevronDown } from "lucide-react";
import type { SectionDef } from "@/lib/api/types";
import { mergeClasses } from "@/lib/utils";
import { valueKey, type ValueMap } from "./display";
import type { OnEdit } from "./edit";
import { useOpenSection } from "./open-sections";
import { ProfileFieldRow } from "./ProfileFieldRow";

export interface SectionGroupProps {
  seccion: SectionDef;
  valores: ValueMap;
  onEdit: OnEdit;
  /** A toggle button folds the content; otherwise the name is a fixed heading. */
  plegable?: boolean;
  abierto?: boolean;
  /** Told of every toggle. Without it the group keeps its open state itself, starting at `abierto`. */
  onAbiertoChange?: (abierto: boolean) => void;
  tono?: "elevated" | "card";
}

const headingLook = "px-4 py-3 text-sm font-semibold";

/** One profile section: its fields in profile order, under a toggle or a heading. */
export function SectionGroup({
  seccion,
  valores,
  onEdit,
  plegable = true,
  abierto = false,
  onAbiertoChange,
  tono = "elevated",
}: SectionGroupProps) {
  const contentId = useId();
  const [ownOpen, setOwnOpen] = useState(abierto);
  const open = !plegable || (onAbiertoChange ? abierto : ownOpen);
  const toggle = () => {
    if (onAbiertoChange) onAbiertoChange(!open);
    else setOwnOpen(!open);
  };
  return (
    <section data-grupo={seccion.name} className={mergeClasses("rounded-lg", tono === "card" ? "bg-card" : "bg-elevated")}>
      {plegable ? (
        <button
          type="button"
          data-seccion={seccion.name}
          aria-expanded={open}
          aria-controls={open ? contentId : undefined}
          onClick={toggle}
          className={mergeClasses(
            headingLook,
            "flex w-full items-center justify-between gap-2 rounded-lg text-left",
            "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background",
          )}
        >
          <span className="min-w-0 truncate">{seccion.name}</span>
          <ChevronDown
            aria-hidden="true"
            className={mergeClasses("size-4 shrink-0 transition-transform motion-reduce:transition-none", open && "rotate-180")}
          />
        </button>
      ) : (
        <h3 data-seccion={seccion.name} className={headingLook}>
          {seccion.name}
        </h3>
      )}
      {/* A closed group draws no fields: nothing hidden can hold typed text. */}
      {open && (
        <div id={contentId} className="flex flex-col gap-6 px-4 pb-6">
          {seccion.fields.map((campo) => (
            <ProfileFieldRow
              key={campo.name}
              seccion={seccion.name}
              campo={campo}
              valorCrudo={valores.get(valueKey(seccion.name, campo.name)) ?? ""}
              onEdit={onEdit}
            />
          ))}
        </div>
      )}
    </section>
  );
}

export interface PanelSectionGroupProps {
  seccion: SectionDef;
  valores: ValueMap;
  onEdit: OnEdit;
}

/**
 * A collapsible group of the detail panel whose open state lives in the page's `openSections`.
 * Drawn again only when its values change: the next memory's name and audio come before them.
 */
export const PanelSectionGroup = memo(function PanelSectionGroup({ seccion, valores, onEdit }: PanelSectionGroupProps) {
  const [abierto, setAbierto] = useOpenSection(seccion.name);
  return <SectionGroup seccion={seccion} valores={valores} onEdit={onEdit} abierto={abierto} onAbiertoChange={setAbierto} />;
});
