// The main window over the fake bridge: a scene handed over by the system, the panel, edits and
// the shortcuts as a person uses them.
import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { ThemeProvider } from "@/hooks/use-theme";
import { setBridge } from "@/lib/api/bridge";
import type { EditState } from "@/lib/api/types";
import { FakeBridge, ok, reject, startedOn, type Answer } from "@/test/fake-bridge";
import { detail, profile, row, summary } from "@/test/fixtures";
import { fakeSystemScheme } from "@/test/media";
import { App } from "./App";

// Whole-window renders are slow when every test file runs at once.
configure({ asyncUtilTimeout: 5000 });

let bridge: FakeBridge;
let editState: EditState;
let tempo: string;

beforeEach(() => {
  fakeSystemScheme(true);
  editState = { can_undo: false, can_redo: false, dirty: false };
  tempo = "1200";
  const opening = startedOn(summary("Live", { validation: { issues: { "5": { kind: "missing" } }, orphans: [] } }));
  bridge = new FakeBridge((name, args): Answer => {
    switch (name) {
      case "list_memories":
        return ok([1, 2, 3].map((i) => row(i, { has_audio: i === 1, tempo_tenths: i === 2 ? Number(tempo) : 1200 })));
      case "edit_state":
        return ok(editState);
      case "get_system_profile":
        return ok(profile.sections.filter((sec) => sec.scope === "system"));
      case "get_system":
        return ok([{ section: "SETUP", name: "MemoryNumber", raw: "0", display: null }]);
      case "get_memory":
        return ok(detail(args.index as number, { "MASTER/Tempo": tempo }));
      case "edit_memory_field":
        if (args.value === "120") return reject({ code: "edit.invalidValue", detail: "valor no válido" });
        tempo = String(Math.round(Number(args.value) * 10));
        editState = { can_undo: true, can_redo: false, dirty: true };
        return ok(null);
      case "undo":
        tempo = "1200";
        editState = { can_undo: false, can_redo: true, dirty: false };
        return ok({ memories: [2], system_changed: false, songs_changed: false });
      case "redo":
        return ok({ memories: [], system_changed: false, songs_changed: false });
      default:
        return opening(name) ?? ok(null);
    }
  });
  setBridge(bridge);
});

const renderApp = () =>
  render(
    <ThemeProvider>
      <App />
    </ThemeProvider>,
  );

async function openPanelOn(index: number) {
  renderApp();
  const rowEl = await waitFor(() => {
    const el = document.querySelector(`tr[data-memoria="${index}"]`);
    if (!el) throw new Error("no row yet");
    return el as HTMLElement;
  });
  fireEvent.click(rowEl);
  const panel = await screen.findByRole("complementary", { name: `Memory ${index}` });
  // The groups' open state lives as long as the page: open MASTER unless an earlier test did.
  const master = panel.querySelector('button[data-seccion="MASTER"]') as HTMLElement;
  if (master.getAttribute("aria-expanded") !== "true") fireEvent.click(master);
  return panel;
}

describe("the main window", () => {
  it("shows a package handed over by the system with its header, banner and status bar", async () => {
    renderApp();
    await waitFor(() => expect(document.querySelectorAll("tr[data-memoria]")).toHaveLength(3));
    expect(document.querySelector("[data-contador]")).toHaveTextContent("1 / 99");
    expect(document.querySelector("[data-nombre-escena]")).toHaveTextContent("Live");
    expect(screen.getByRole("status")).toHaveTextContent("1 memory has a problem with its audio");
    expect(screen.getByRole("tab", { name: "Memories" })).toHaveAttribute("aria-selected", "true");
    expect(document.querySelector("[data-pie]")).toHaveTextContent("1 with loop");
    expect(document.querySelector("[data-guardar]")).toBeEnabled();
    expect(document.querySelector("[data-deshacer]")).toBeDisabled();
  });

  it("shows a refusal under the field, not in the banner, and an accepted value in row and panel", async () => {
    const panel = await openPanelOn(2);
    const input = within(panel).getByDisplayValue("120.0");
    fireEvent.change(input, { target: { value: "120" } });
    fireEvent.blur(input);
    expect(await within(panel).findByRole("alert")).toHaveTextContent("That value is not valid for this setting.");
    expect(document.querySelector("[data-error-banner]")).toBeNull();
    fireEvent.change(input, { target: { value: "130.5" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(document.querySelector('tr[data-memoria="2"]')).toHaveTextContent("130.5"));
    expect(within(panel).getByDisplayValue("130.5")).toBeInTheDocument();
    expect(document.querySelector("[data-sin-guardar]")).toBeInTheDocument();
  });

  it("commits the typed value before Control+Z undoes, with the focus in the field", async () => {
    const panel = await openPanelOn(2);
    const input = within(panel).getByDisplayValue("120.0");
    input.focus();
    fireEvent.change(input, { target: { value: "140.0" } });
    fireEvent.keyDown(input, { key: "z", ctrlKey: true });
    await waitFor(() => expect(bridge.callsOf("undo")).toHaveLength(1));
    const names = bridge.calls.map((c) => c.name);
    expect(names.indexOf("edit_memory_field")).toBeLessThan(names.indexOf("undo"));
    await waitFor(() => expect(within(panel).getByDisplayValue("120.0")).toBeInTheDocument());
    expect(document.querySelector("[data-rehacer]")).toBeEnabled();
  });

  it("reloads the system values of a scene opened while the System tab shows", async () => {
    renderApp();
    await waitFor(() => expect(document.querySelectorAll("tr[data-memoria]")).toHaveLength(3));
    fireEvent.click(screen.getByRole("tab", { name: "System" }));
    await screen.findByRole("heading", { name: "System settings" });
    expect(bridge.callsOf("get_system")).toHaveLength(1);
    // An event with nothing waiting (the path already taken) opens nothing.
    await act(async () => bridge.backendEvent.emit("scene-opened", "null"));
    expect(bridge.callsOf("open_scene")).toHaveLength(1);
    // Another package arrives through the event.
    bridge.answer = ((inner) => (name: string, args: Record<string, unknown>) =>
      name === "take_opened_scene" ? ok("/home/ana/Other.vandrelico") : inner(name, args))(bridge.answer);
    await act(async () => bridge.backendEvent.emit("scene-opened", "null"));
    await waitFor(() => expect(bridge.callsOf("open_scene")).toHaveLength(2));
    await waitFor(() => expect(bridge.callsOf("get_system")).toHaveLength(2));
    expect(bridge.callsOf("get_system_profile")).toHaveLength(1);
  });

  it("redoes with Control+Shift+Z and Control+Y", async () => {
    renderApp();
    await waitFor(() => expect(document.querySelectorAll("tr[data-memoria]")).toHaveLength(3));
    fireEvent.keyDown(window, { key: "Z", ctrlKey: true, shiftKey: true });
    fireEvent.keyDown(window, { key: "y", ctrlKey: true });
    await waitFor(() => expect(bridge.callsOf("redo")).toHaveLength(2));
    expect(bridge.callsOf("undo")).toHaveLength(0);
  });

  it("does nothing but swallow the shortcuts while a dialog is open", async () => {
    renderApp();
    await waitFor(() => expect(document.querySelectorAll("tr[data-memoria]")).toHaveLength(3));
    fireEvent.click(document.querySelector("[data-ajustes-abrir]") as HTMLElement);
    await screen.findByRole("dialog", { name: "Settings" });
    for (const key of ["z", "y", "s", ","]) {
      const event = new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true, cancelable: true });
      act(() => void window.dispatchEvent(event));
      expect(event.defaultPrevented).toBe(true);
    }
    await act(async () => {});
    expect(bridge.callsOf("undo")).toHaveLength(0);
    expect(bridge.callsOf("redo")).toHaveLength(0);
  });

  it("asks before the toolbar's Open loses unsaved changes; cancel keeps the scene", async () => {
    editState = { can_undo: true, can_redo: false, dirty: true };
    renderApp();
    await waitFor(() => expect(document.querySelectorAll("tr[data-memoria]")).toHaveLength(3));
    fireEvent.click(document.querySelector("[data-abrir]") as HTMLElement);
    const dialog = await screen.findByRole("dialog", { name: "Unsaved changes" });
    expect(dialog).toHaveAttribute("data-dialogo", "cambios-sin-guardar");
    expect(dialog).toHaveTextContent("If you open another scene, your changes will be lost.");
    expect(bridge.dialogs).toHaveLength(0);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.dialogs).toHaveLength(0);
    expect(document.querySelectorAll("tr[data-memoria]")).toHaveLength(3);
    fireEvent.click(document.querySelector("[data-abrir]") as HTMLElement);
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Discard" }));
    await waitFor(() => expect(bridge.dialogs).toHaveLength(1));
  });

  it("asks before quitting with unsaved changes", async () => {
    editState = { can_undo: true, can_redo: false, dirty: true };
    renderApp();
    await waitFor(() => expect(document.querySelectorAll("tr[data-memoria]")).toHaveLength(3));
    await act(async () => bridge.backendEvent.emit("cierre-solicitado", "null"));
    const dialog = await screen.findByRole("dialog", { name: "Unsaved changes" });
    expect(dialog).toHaveTextContent("If you close Vandrelico, your changes will be lost.");
    expect(bridge.callsOf("close_app")).toHaveLength(0);
    fireEvent.click(within(dialog).getByRole("button", { name: "Discard" }));
    await waitFor(() => expect(bridge.callsOf("close_app")).toHaveLength(1));
  });
});
