// Running what waited: the first waiting action starts once nothing holds the window, and the
// window calls again as each one ends, so they run one after another in the order asked for.
import { importInTurn } from "../audio/flow";
import { connectSteps } from "../connection/flow";
import type { FlowContext } from "../context";
import { askOrDisconnect } from "../pedal/disconnect";
import { writeInTurn } from "../pedal/flow";
import { save } from "../save/flow";
import { systemOpenSteps, toolbarOpenSteps } from "../scene/flow";
import { askOrQuit } from "../window/quit";
import { showSettings } from "../window/settings";
import { asTurn } from "./flow";
import type { HeldAction } from "./reducer";
import { holdsOpen } from "./rule";

// An open, a connection or an import that waited keeps the banners that told how the save or the
// write before it ended; a save, a write or a disconnect clears them as its button does, all but the
// errors: those of what ran in turn just before have not been seen yet.
const RUN: { [K in HeldAction["kind"]]: (ctx: FlowContext, held: Extract<HeldAction, { kind: K }>) => Promise<void> } = {
  systemOpen: (ctx, held) => systemOpenSteps(ctx, held.path, { keepBanners: true }),
  toolbarOpen: (ctx) => toolbarOpenSteps(ctx, { keepBanners: true }),
  connect: (ctx, held) => connectSteps(ctx, { ...held.options, keepBanners: true }),
  disconnect: (ctx) => askOrDisconnect(ctx, { waited: true }),
  quit: (ctx) => askOrQuit(ctx),
  settings: (ctx) => showSettings(ctx),
  write: (ctx, held) => writeInTurn(ctx, held.volume),
  save: async (ctx, held) => void (await save(ctx, held.scene)),
  import: (ctx, held) => importInTurn(ctx, held.index, held.path, held.scene),
};

/** Starts the first waiting action when nothing holds the window; nothing otherwise. */
export function runHeld(ctx: FlowContext): void {
  const state = ctx.getState();
  const next = state.holds.queue[0];
  if (!next || holdsOpen(state)) return;
  ctx.dispatch({ type: "holds/taken" });
  const run = RUN[next.kind] as (ctx: FlowContext, held: HeldAction) => Promise<void>;
  void asTurn(ctx, () => run(ctx, next));
}
