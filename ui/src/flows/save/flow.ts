// Saving the scene as a package: destination, plan, the question about copying audio, and the
// copy with its progress.
// Every caller (the Save button, Command+S, "Save first" of the unsaved-changes questions) goes
// through `save`.
import { logCaught } from "@/lib/api/failures";
import { proposeSceneName } from "@/lib/api/shell";
import type { AudioSavePlan, ProgresoDeGuardado } from "@/lib/api/types";
import { whileBusy } from "../busy/reducer";
import type { FlowContext } from "../context";
import { heldBack } from "../holds/flow";
import { sceneMark, sceneMoved, type SceneMark } from "../scene/reducer";
import { saving } from "./reducer";
import { reloadEditStateShowingFailure } from "../scene/flow";
import { releaseHeldQuit, type SaveOutcome } from "../window/quit";
import { clearBanners, fail } from "../window/flow";

/** The save waiting on the save-with-audio question, by flow context; the state holds only the question. */
const waitingForAnswer = new WeakMap<FlowContext, (yes: boolean) => void>();

/** Asks the save-with-audio question when the plan copies audio; true to go on. */
export function confirmAudio(ctx: FlowContext, plan: AudioSavePlan): Promise<boolean> {
  if (!(plan.files > 0)) return Promise.resolve(true);
  return new Promise<boolean>((resolve) => {
    waitingForAnswer.set(ctx, resolve);
    ctx.dispatch({ type: "save/asked", question: { plan } });
  });
}

/** The save-with-audio question's answer: true for Save, false for Cancel. */
export function answerSaveQuestion(ctx: FlowContext, yes: boolean): void {
  const resolve = waitingForAnswer.get(ctx);
  if (!resolve) return;
  waitingForAnswer.delete(ctx);
  ctx.dispatch({ type: "save/answered" });
  resolve(yes);
}

/**
 * Runs a save with the progress dialog when it copies files. Answers the action's result, or null
 * when it failed under the dialog (whose failure form then shows). Without files, no dialog and
 * the failure goes to the caller.
 */
export async function runWithProgress<T>(ctx: FlowContext, files: number, action: () => Promise<T>): Promise<T | null> {
  if (!(files > 0)) return action();
  // One redraw per frame at most: a save of many small files sends its events faster than the
  // window can draw them, and drawing each one would slow the answer that follows them.
  let live = true;
  let latest: ProgresoDeGuardado | null = null;
  const flush = () => {
    if (live && latest) ctx.dispatch({ type: "save/progressed", progress: latest });
    latest = null;
  };
  const stop = ctx.client.onSaveProgress((progress) => {
    if (latest === null) nextFrame(flush);
    latest = progress;
  });
  try {
    // Sent before the progress dialog is drawn: the copy need not wait for that frame.
    const running = action();
    ctx.dispatch({ type: "save/progressStarted", total: files });
    const result = await running;
    ctx.dispatch({ type: "save/progressClosed" });
    return result;
  } catch (failure) {
    logCaught(failure);
    ctx.dispatch({ type: "save/progressFailed", total: files, failure });
    return null;
  } finally {
    live = false;
    stop();
  }
}

function nextFrame(run: () => void) {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => run());
  else setTimeout(run, 16);
}

/** Marks a save as under way for its whole length (the quit and an open from the system wait). */
export async function whileSaving<T>(ctx: FlowContext, work: () => Promise<T>): Promise<T> {
  ctx.dispatch({ type: "save/started" });
  try {
    return await work();
  } finally {
    ctx.dispatch({ type: "save/ended" });
  }
}

/**
 * The Save button, and its shortcut when no save or write holds the scene. While a dialog is up, a
 * write is under way or another action runs (an import, an open), it waits its turn; pressed while
 * a save is under way it does nothing.
 */
export async function requestSave(ctx: FlowContext): Promise<void> {
  const s = ctx.getState();
  if (saving(s.save)) return;
  if (heldBack(ctx, { kind: "save", scene: sceneMark(s.scene) })) return;
  await save(ctx);
}

/**
 * Saves the open scene as a package; answers whether it was saved. One save at a time: Save, its
 * shortcut or "Save first" pressed while a save is under way does nothing. `asked`: the scene
 * shown when a save that waited its turn was asked for (by default, the one shown now).
 */
export async function save(ctx: FlowContext, asked?: SceneMark): Promise<boolean> {
  if (saving(ctx.getState().save)) return false;
  const outcome = await whileSaving(ctx, () => saveSteps(ctx, asked ?? sceneMark(ctx.getState().scene), asked !== undefined));
  releaseHeldQuit(ctx, outcome);
  return outcome === "saved";
}

async function saveSteps(ctx: FlowContext, began: SceneMark, waited: boolean): Promise<SaveOutcome> {
  // One that waited keeps the errors of what ran in turn before it: they have not been seen yet.
  clearBanners(ctx, waited ? ["savedTo"] : ["error", "savedTo"]);
  const { scene } = ctx.getState();
  // The save writes the scene shown when it was asked for. An open started since (answered or
  // not: the back end may run it first) stops it before anything is written, whichever step it
  // waited on.
  const stale = () => sceneMoved(ctx.getState().scene, began);
  if (stale()) return stopped(ctx);
  try {
    const name = proposeSceneName({
      guardadaEn: scene.packagePath,
      aparato: scene.profile?.display_name ?? null,
      nombreDeLaEscena: scene.scene?.name ?? "",
      fecha: new Date(),
    });
    const destination = await ctx.client.pickPackageDestination(name, scene.packagePath);
    if (!destination) return "cancelled";
    if (stale()) return stopped(ctx);
    const plan = await whileBusy(ctx, () => ctx.client.planAudioSave(destination));
    if (stale()) return stopped(ctx);
    if (!(await confirmAudio(ctx, plan))) return "cancelled";
    if (stale()) return stopped(ctx);
    const saved = await runWithProgress(ctx, plan.files, () => ctx.client.saveScene(destination));
    if (saved === null) return "failed";
    ctx.dispatch({ type: "window/savedTo", path: saved });
    // The package holds the scene the save began with; another one shown now does not live there.
    if (!stale()) ctx.dispatch({ type: "scene/packageSaved", path: saved });
    await reloadEditStateShowingFailure(ctx);
    return "saved";
  } catch (failure) {
    fail(ctx, failure);
    return "failed";
  }
}

/** A save that stopped because another scene was opened: nothing was written, and the window says so. */
function stopped(ctx: FlowContext): SaveOutcome {
  ctx.dispatch({ type: "window/errorNotice", notice: { kind: "text", key: "toolbar.saveStopped" } });
  return "failed";
}

/** The failure form's Understood. */
export function closeProgress(ctx: Pick<FlowContext, "dispatch">) {
  ctx.dispatch({ type: "save/progressClosed" });
}
