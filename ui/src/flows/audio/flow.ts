// The window's audio flows: import (from the panel, the list or a dropped file) with the fit that
// follows it, the fit dialog's answers, export, and the drag over the rows.
import type { DropHandlers } from "@/lib/api/events";
import type { EditState, ImportOutcome, MemoryDetail, MemoryRow } from "@/lib/api/types";
import { reloadAfterChange, sceneGuard, type WindowPorts } from "../window-ports";
import { fitDecision, type FitChoice } from "./fit";
import type { AudioAction, AudioState } from "./reducer";

export interface AudioClient {
  importAudioToMemory(index: number, sourcePath: string): Promise<ImportOutcome>;
  applyGridFit(index: number, measures: number, tempoTenths: number): Promise<unknown>;
  exportAudio(index: number, destinationPath: string): Promise<string>;
  listMemories(): Promise<MemoryRow[]>;
  editState(): Promise<EditState>;
  getMemory(index: number): Promise<MemoryDetail | null>;
  pickWav(): Promise<string | null>;
  pickExportFolder(): Promise<string | null>;
}

export interface AudioPorts extends WindowPorts {
  audio(): AudioState;
  dispatchAudio(action: AudioAction): void;
}

/**
 * Imports a WAV into a memory (asking for the file when no path is given), then fits the tempo,
 * asks about it, or leaves it, by the remembered choice. Everything after an await is dropped
 * when another scene has been opened meanwhile.
 */
export async function runImport(client: AudioClient, ports: AudioPorts, index: number, path?: string): Promise<void> {
  const current = sceneGuard(ports);
  ports.clearMessages(true);
  ports.dispatchAudio({ type: "audio/importStarted" });
  try {
    let source = path ?? null;
    if (source === null) {
      source = await client.pickWav();
      if (source === null || !current()) return;
    }
    const hadAudio = ports.now().rows.find((r) => r.index === index)?.has_audio ?? false;
    const outcome = await client.importAudioToMemory(index, source);
    if (!current()) return;
    ports.dispatchAudio({ type: "audio/imported", index, silence: outcome.proposal.silence });
    if (!(await reloadAfterChange(client, ports, current))) return;
    if (hadAudio) ports.dispatchAudio({ type: "audio/replaced", index });

    const decision = fitDecision(outcome.row, outcome.proposal, ports.audio().fitChoice);
    if (decision.kind === "fit") {
      await applyFit(client, ports, current, index, decision.measures, decision.tempoTenths);
    } else if (decision.kind === "ask") {
      ports.dispatchAudio({
        type: "audio/fitAsked",
        request: { index, proposal: outcome.proposal, vueltaAPreguntar: decision.vueltaAPreguntar },
      });
    }
  } catch (failure) {
    if (current()) ports.failed(failure);
  } finally {
    ports.dispatchAudio({ type: "audio/importEnded" });
  }
}

async function applyFit(
  client: AudioClient,
  ports: AudioPorts,
  current: () => boolean,
  index: number,
  measures: number,
  tempoTenths: number,
): Promise<void> {
  await client.applyGridFit(index, measures, tempoTenths);
  if (!current()) return;
  // The fit belongs to the import: the replace notice stays open and undoes both.
  ports.dispatchAudio({ type: "audio/fitApplied" });
  await reloadAfterChange(client, ports, current, true);
}

/** "Fit the tempo" in the fit dialog. */
export async function answerFit(
  client: AudioClient,
  ports: AudioPorts,
  measures: number,
  tempoTenths: number,
  remember: boolean,
): Promise<void> {
  const request = ports.audio().fitRequest;
  ports.dispatchAudio({ type: "audio/fitAnswered", remember: remember ? "adjust" : null });
  if (!request) return;
  const current = sceneGuard(ports);
  try {
    await applyFit(client, ports, current, request.index, measures, tempoTenths);
  } catch (failure) {
    if (current()) ports.failed(failure);
  }
}

/** "Leave as is" (or Escape, which never remembers). */
export function leaveFit(ports: AudioPorts, remember: boolean): void {
  const choice: FitChoice = remember ? "leave" : null;
  ports.dispatchAudio({ type: "audio/fitAnswered", remember: choice });
}

/** Writes the memory's loop into a folder the user picks. */
export async function runExport(client: AudioClient, ports: AudioPorts, index: number): Promise<void> {
  ports.clearMessages(false);
  ports.dispatchAudio({ type: "audio/exportStarted" });
  try {
    const folder = await client.pickExportFolder();
    if (folder === null) return;
    const written = await client.exportAudio(index, folder);
    ports.dispatchAudio({ type: "audio/exported", path: written });
  } catch (failure) {
    ports.failed(failure);
  }
}

/** Files dragged over the window: the row under the pointer is marked, a drop on it imports. */
export function dropHandlers(
  memoryAt: (x: number, y: number) => number | null,
  hovered: (index: number | null) => void,
  importInto: (index: number, path: string) => void,
): DropHandlers {
  return {
    over: (x, y) => hovered(memoryAt(x, y)),
    drop: (x, y, path) => {
      hovered(null);
      const index = memoryAt(x, y);
      if (index !== null) importInto(index, path);
    },
    leave: () => hovered(null),
  };
}
