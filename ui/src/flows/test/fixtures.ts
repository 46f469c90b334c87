import type { EditState, MemoryDetail, MemoryRow, PedalConnection, SceneSummary, UndoOutcome } from "@/lib/api/types";

export function row(index: number, extra: Partial<MemoryRow> = {}): MemoryRow {
  return {
    index,
    name: `MEM${index}`,
    has_audio: false,
    tempo_tenths: 1200,
    measure_length: null,
    pattern: null,
    duration_seconds: null,
    needs_review: false,
    audio_issue: null,
    ...extra,
  };
}

export const rows = (n = 3) => Array.from({ length: n }, (_, i) => row(i + 1));

export function detail(index: number, tempo = "1200"): MemoryDetail {
  return { index, fields: [{ section: "MASTER", name: "Tempo", raw: tempo, display: null }] };
}

export function summary(name = "RC-5"): SceneSummary {
  return { name, memory_count: 99, validation: { issues: {}, orphans: [] } };
}

export const clean: EditState = { can_undo: false, can_redo: false, dirty: false };
export const dirty: EditState = { can_undo: true, can_redo: false, dirty: true };

export const nothingChanged: UndoOutcome = { memories: [], system_changed: false, songs_changed: false };

export function connection(volume: string, extra: Partial<PedalConnection> = {}): PedalConnection {
  return {
    volume,
    accepted: true,
    reject: null,
    counters: {},
    interrupted_write: null,
    identity: { volume_id: null, counters: {} },
    unsaved_changes: false,
    ...extra,
  };
}

export const coded = (code: string, detail = "detalle") => ({ code, detail });

import { openScene } from "../scene/flow";
import { FakeClient, flowContext, type AutoAnswers } from "./fake-client";
import type { DeviceProfile } from "@/lib/api/types";

export const profile = { id: "rc-5", memory_count: 99, sections: [] } as unknown as DeviceProfile;

/** Answers for the commands of an open, so a test starts from a scene on screen. */
export function openAnswers(n = 3, edit: EditState = clean): AutoAnswers {
  return {
    openScene: () => summary(),
    listMemories: () => rows(n),
    editState: () => edit,
    listSongs: () => [],
    getProfile: () => profile,
  };
}

/** A context with a scene open; afterwards every call waits for the test unless `keep` answers it. */
export async function withScene(keep: AutoAnswers = {}, edit: EditState = clean) {
  const fake = new FakeClient(openAnswers(3, edit));
  const harness = flowContext(fake);
  await openScene(harness.ctx, "/pedal");
  fake.auto = keep;
  fake.calls = [];
  harness.actions.length = 0;
  return { fake, ...harness };
}
