// Control+Z pressed while an edit's answers are still arriving: whatever order the edit's reply and
// its reloads come in, and whether or not the panel has redrawn yet, the value is sent once and
// the undo takes back exactly that edit.
import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { ThemeProvider } from "@/hooks/use-theme";
import { setBridge } from "@/lib/api/bridge";
import { FakeBridge, ok, startedOn, type Answer } from "@/test/fake-bridge";
import { detail, row, summary } from "@/test/fixtures";
import { fakeSystemScheme } from "@/test/media";
import { App } from "./App";

configure({ asyncUtilTimeout: 5000 });

// The edit's own reply and the three reloads it sends once that reply is in.
const RELOADS = ["list_memories", "get_memory", "edit_state"] as const;
const HELD = ["edit_memory_field", ...RELOADS];

/** A small back end: memory 2's tempo with an undo history, answering at call time like the real one. */
function backEnd() {
  const history: string[] = [];
  const state = { tempo: "1200" };
  const opening = startedOn(summary("Live"));
  const answer = (name: string, args: Record<string, unknown>): Answer => {
    switch (name) {
      case "list_memories":
        return ok([1, 2, 3].map((i) => row(i, { tempo_tenths: i === 2 ? Number(state.tempo) : 1200 })));
      case "get_memory":
        return ok(detail(args.index as number, { "MASTER/Tempo": state.tempo }));
      case "edit_state":
        return ok({ can_undo: history.length > 0, can_redo: false, dirty: history.length > 0 });
      case "edit_memory_field":
        history.push(state.tempo);
        state.tempo = String(Math.round(Number(args.value) * 10));
        return ok(null);
      case "undo": {
        const before = history.pop();
        if (before === undefined) return ok({ memories: [], system_changed: false, songs_changed: false });
        state.tempo = before;
        return ok({ memories: [2], system_changed: false, songs_changed: false });
      }
      default:
        return opening(name) ?? ok(null);
    }
  };
  return { state, history, answer };
}

/** Every order of a list. */
function orders<T>(items: readonly T[]): T[][] {
  if (items.length <= 1) return [[...items]];
  return items.flatMap((first, i) => orders([...items.slice(0, i), ...items.slice(i + 1)]).map((rest) => [first, ...rest]));
}

/** Lets promise callbacks run, but no task: React has not drawn what they dispatched. */
async function microtasks() {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}

let bridge: FakeBridge;
let back: ReturnType<typeof backEnd>;
// The replies of the edit and of its reloads wait here until the test sends them.
let held: Map<string, { id: number; answer: Answer }>;
let holding: boolean;

beforeEach(() => {
  fakeSystemScheme(true);
  back = backEnd();
  held = new Map();
  holding = false;
  // Every reply comes in a task of its own, as the shell's do; the edit's and its reloads' wait for the test.
  bridge = new FakeBridge((name, args) => {
    const { id } = bridge.calls.at(-1)!;
    const answer = back.answer(name, args)!;
    if (name === "edit_memory_field" && !held.has(name)) holding = true;
    if (holding && HELD.includes(name) && !held.has(name)) {
      held.set(name, { id, answer });
      if (held.size === HELD.length) holding = false;
    } else {
      setTimeout(() => bridge.reply(id, answer.kind, answer.payload), 0);
    }
    return undefined;
  });
  setBridge(bridge);
});

/** Sends one held reply and runs what it sets off, up to the next task: React has not drawn yet. */
async function releaseHeld(name: string) {
  await waitFor(() => expect(held.has(name)).toBe(true));
  const { id, answer } = held.get(name)!;
  // jsdom leaves its last dispatched event in window.event, which React would take for a click and
  // draw at once; a reply comes outside any input event.
  const event = Object.getOwnPropertyDescriptor(window, "event");
  Object.defineProperty(window, "event", { configurable: true, get: () => undefined });
  try {
    bridge.reply(id, answer!.kind, answer!.payload);
    await microtasks();
  } finally {
    if (event) Object.defineProperty(window, "event", event);
    else delete (window as { event?: unknown }).event;
  }
}

async function tempoFieldOfMemory2() {
  render(
    <ThemeProvider>
      <App />
    </ThemeProvider>,
  );
  const rowEl = await waitFor(() => {
    const el = document.querySelector('tr[data-memoria="2"]');
    if (!el) throw new Error("no row yet");
    return el as HTMLElement;
  });
  fireEvent.click(rowEl);
  const panel = await screen.findByRole("complementary", { name: "Memory 2" });
  const master = panel.querySelector('button[data-seccion="MASTER"]') as HTMLElement;
  if (master.getAttribute("aria-expanded") !== "true") fireEvent.click(master);
  return within(panel).getByDisplayValue("120.0");
}

// Control+Z after each of the four replies, before the panel has drawn what they brought; and once
// the panel shows the stored value.
const cases = orders(RELOADS).flatMap((order) => {
  const replies = ["edit_memory_field", ...order];
  const short = { list_memories: "rows", get_memory: "detail", edit_state: "state" };
  const named = ["edit", ...order.map((n) => short[n])].join(" ");
  const at = (after: number, redrawn: boolean) => ({ replies, after, redrawn, named });
  return [at(1, false), at(2, false), at(3, false), at(4, false), at(4, true)];
});

describe("undo right after an edit", () => {
  it.each(cases)(
    "sends the edit once and undoes it: replies $named, Control+Z after $after (drawn $redrawn)",
    async ({ replies, after, redrawn }) => {
      const input = await tempoFieldOfMemory2();
      input.focus();
      fireEvent.change(input, { target: { value: "104.5" } });
      fireEvent.keyDown(input, { key: "Enter" });
      for (const name of replies.slice(0, after)) await releaseHeld(name);
      if (redrawn) await act(async () => {});
      fireEvent.keyDown(input, { key: "z", ctrlKey: true });
      for (const name of replies.slice(after)) await releaseHeld(name);

      await waitFor(() => expect(bridge.callsOf("undo")).toHaveLength(1));
      await waitFor(() => expect(document.querySelector('tr[data-memoria="2"]')).toHaveTextContent("120.0"));
      expect(bridge.callsOf("edit_memory_field").map((c) => c.args.value)).toEqual(["104.5"]);
      expect(back.state.tempo).toBe("1200");
      expect(back.history).toEqual([]);
      await waitFor(() => expect(input).toHaveValue("120.0"));
    },
    20000,
  );
});
