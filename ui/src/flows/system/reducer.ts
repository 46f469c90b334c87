// The System tab: the system sections (once per run) and the values of the open scene.
import type { AppAction, AppState } from "@/app/state";
import type { FieldValue, SectionDef } from "@/lib/api/types";

export interface SystemState {
  sections: SectionDef[] | null;
  values: FieldValue[];
  /** Plus one when an undo or redo changed the system settings. */
  reload: number;
  /** The request id of the applied values. */
  applied: number;
  /** Plus one when the tab is left or another scene opens: loads started before are dropped. */
  epoch: number;
}

export type SystemAction =
  | { type: "system/sectionsLoaded"; sections: SectionDef[] }
  | { type: "system/valuesLoaded"; values: FieldValue[]; request: number; epoch: number }
  | { type: "system/reloadRequested" };

export const initialSystem: SystemState = { sections: null, values: [], reload: 0, applied: 0, epoch: 0 };

export function systemReducer(s: SystemState, a: AppAction, _root: AppState): SystemState {
  switch (a.type) {
    case "system/sectionsLoaded":
      return s.sections ? s : { ...s, sections: a.sections };
    case "system/valuesLoaded":
      if (a.epoch !== s.epoch || a.request <= s.applied) return s;
      return { ...s, values: a.values, applied: a.request };
    case "system/reloadRequested":
      return { ...s, reload: s.reload + 1 };
    case "window/tabChanged":
      return a.tab === "system" ? s : { ...s, epoch: s.epoch + 1 };
    case "scene/opened":
      return { ...s, epoch: s.epoch + 1 };
    case "scene/closed":
      return { ...s, values: [], epoch: s.epoch + 1 };
    default:
      return s;
  }
}
