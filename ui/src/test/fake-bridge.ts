import type { BridgeObject, QtSignal } from "@/lib/api/bridge";
import type { SceneSummary } from "@/lib/api/types";
import { profile } from "./fixtures";

export class FakeSignal<A extends unknown[]> implements QtSignal<A> {
  listeners: ((...args: A) => void)[] = [];
  connect(fn: (...args: A) => void) {
    this.listeners.push(fn);
  }
  disconnect(fn: (...args: A) => void) {
    this.listeners = this.listeners.filter((l) => l !== fn);
  }
  emit(...args: A) {
    [...this.listeners].forEach((l) => l(...args));
  }
}

export interface Call {
  id: number;
  name: string;
  args: Record<string, unknown>;
}

export type Answer = { kind: "ok" | "reject" | "raw"; payload: string } | undefined;

/**
 * A stand-in for the shell's bridge object. `answer` decides each command's reply; left undefined a
 * call stays pending until the test replies through `reply`.
 */
export class FakeBridge implements BridgeObject {
  calls: Call[] = [];
  dialogs: { kind: "open" | "save"; id: number; options: Record<string, unknown> }[] = [];
  shown = 0;
  links: string[] = [];
  released: string[] = [];
  version = "0.1.0";
  homeDir = "/home/ana";
  documentsDir = "/home/ana/Documents";
  commandReplied = new FakeSignal<[number, string, string]>();
  dialogClosed = new FakeSignal<[number, string]>();
  backendEvent = new FakeSignal<[string, string]>();
  fileDrop = new FakeSignal<[string, string, number, number]>();

  constructor(public answer: (name: string, args: Record<string, unknown>) => Answer = () => undefined) {}

  invoke(id: number, name: string, argsJson: string) {
    const args = JSON.parse(argsJson) as Record<string, unknown>;
    this.calls.push({ id, name, args });
    const answer = this.answer(name, args);
    if (answer) queueMicrotask(() => this.commandReplied.emit(id, answer.kind, answer.payload));
  }
  reply(id: number, kind: string, payload: string) {
    this.commandReplied.emit(id, kind, payload);
  }
  openDialog(id: number, optionsJson: string) {
    this.dialogs.push({ kind: "open", id, options: JSON.parse(optionsJson) });
  }
  saveDialog(id: number, optionsJson: string) {
    this.dialogs.push({ kind: "save", id, options: JSON.parse(optionsJson) });
  }
  showWindow() {
    this.shown++;
  }
  openLink(url: string) {
    this.links.push(url);
  }
  /** The shell's held-scene service, answered like a command named "heldScene" (null by default). */
  heldScene(id: number) {
    const answer = this.answer("heldScene", {}) ?? ok(null);
    queueMicrotask(() => this.commandReplied.emit(id, answer!.kind, answer!.payload));
  }
  releaseRaw(url: string) {
    this.released.push(url);
  }
  callsOf(name: string) {
    return this.calls.filter((c) => c.name === name);
  }
}

export const ok = (value: unknown): Answer => ({ kind: "ok", payload: JSON.stringify(value) });

/**
 * The answers of a window started on a package: the shell hands `path` over once, and the open
 * finds `scene` with no songs and the test profile; other commands are left to the caller.
 */
export function startedOn(scene: SceneSummary, path = "/home/ana/Live.vandrelico") {
  let handed = false;
  return (name: string): Answer => {
    switch (name) {
      case "take_opened_scene":
        if (handed) return ok(null);
        handed = true;
        return ok(path);
      case "open_scene":
        return ok(scene);
      case "list_songs":
        return ok([]);
      case "get_profile":
        return ok(profile);
      default:
        return undefined;
    }
  };
}
export const reject = (value: unknown): Answer => ({ kind: "reject", payload: JSON.stringify(value) });
