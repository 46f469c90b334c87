import { forwardRef, useImperativeHandle, useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { FieldValue, SectionDef } from "@/lib/api/types";
import { valueMap } from "./display";
import type { OnEdit } from "./edit";
import { CommitRegistryProvider, useCommitRegistry, type ImperativeCommit } from "./pending";
import { SectionGroup } from "./SectionGroup";

export interface SystemViewProps {
  /** The system-scope sections of the profile. */
  secciones: SectionDef[];
  valores: FieldValue[];
  onEdit: OnEdit;
}

export type SystemViewHandle = ImperativeCommit;

/** The pedal's one set of system settings, every section at once. */
export const SystemView = forwardRef<SystemViewHandle, SystemViewProps>(function SystemView({ secciones, valores, onEdit }, ref) {
  const { t } = useTranslation();
  const { registry, commitPending } = useCommitRegistry();
  useImperativeHandle(ref, () => ({ commitPending }), [commitPending]);
  const map = useMemo(() => valueMap(valores), [valores]);
  return (
    <div data-vista-sistema="true" className="flex flex-col gap-4 px-4 pb-4">
      <header className="pt-4">
        <h2 className="text-base font-semibold">{t("system.title")}</h2>
        <p className="text-status text-muted-foreground">{t("system.subtitle")}</p>
      </header>
      <CommitRegistryProvider value={registry}>
        <div className="grid grid-cols-1 items-stretch gap-4 min-[900px]:grid-cols-3">
          {secciones.map((s) => (
            <SectionGroup key={s.name} seccion={s} valores={map} onEdit={onEdit} plegable={false} tono="card" />
          ))}
        </div>
      </CommitRegistryProvider>
    </div>
  );
});
