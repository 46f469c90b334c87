import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import type { InterruptedWrite, PendingWrite } from "@/lib/api/types";
import { LastWriteDialog } from "./LastWriteDialog";
import { joinWithAnd, pairScope } from "./lists";
import { PedalFileNoticeDialog } from "./PedalFileNoticeDialog";
import { WriteToPedalDialog, type WriteToPedalDialogProps } from "./WriteToPedalDialog";
import { WritingDialog } from "./WritingDialog";

const MB = 1024 * 1024;

type PlanChanges = Partial<Omit<PendingWrite, "audio">> & { audio?: Partial<PendingWrite["audio"]> };

function plan(over: PlanChanges = {}): PendingWrite {
  return {
    pairs: ["memory"],
    audio_pending: [],
    audio_unreadable: [],
    ...over,
    audio: { files: 0, total_bytes: 0, replaces: [], unchanged: 0, free_bytes: null, ...over.audio },
  };
}

function writeDialog(over: Partial<WriteToPedalDialogProps> = {}) {
  const props: WriteToPedalDialogProps = {
    pendiente: plan(),
    guardandoPedal: false,
    pedalGuardado: null,
    errorAlGuardarPedal: null,
    onGuardarPedal: vi.fn(),
    onConfirmar: vi.fn(),
    onCancelar: vi.fn(),
    ...over,
  };
  const view = render(<WriteToPedalDialog {...props} />);
  return { ...view, props };
}

const dialog = () => screen.getByRole("dialog");
const alertBox = () => document.querySelector("[data-escritura-aviso]");

describe("pairScope and joinWithAnd", () => {
  it.each([
    [[], undefined],
    [["memory"], "memory"],
    [["system"], "system"],
    [["memory", "system"], "both"],
    [["system", "memory", "memory"], "both"],
  ] as const)("pairScope(%j) is %s", (pairs, scope) => {
    expect(pairScope(pairs)).toBe(scope);
  });

  it.each([
    [[], ""],
    [[7], "7"],
    [[3, 7], "3 and 7"],
    [[3, 7, 12], "3, 7 and 12"],
  ])("joins %j as %j", (numbers, text) => {
    expect(joinWithAnd(numbers, " and ")).toBe(text);
  });
});

describe("WriteToPedalDialog", () => {
  it("with nothing to write says so, warns of nothing and offers neither the backup nor Write", () => {
    writeDialog({ pendiente: plan({ pairs: [] }) });
    expect(dialog()).toHaveAttribute("data-dialogo", "escribir-al-pedal");
    expect(dialog()).toHaveTextContent("Nothing to write: the pedal already matches this scene.");
    expect(alertBox()).toBeNull();
    expect(screen.queryByRole("button", { name: "Save pedal as scene" })).toBeNull();
    expect(screen.getByRole("button", { name: "Write" })).toBeDisabled();
  });

  it.each([
    [
      plan({ pairs: ["memory", "system"], audio: { files: 3, total_bytes: 3 * MB } }),
      "The memories and system settings will be replaced, and 3 audio files (3 MB) will be copied.",
    ],
    [plan({ pairs: ["memory"], audio: { files: 1, total_bytes: MB } }), "The memories will be replaced and 1 audio file (1 MB) will be copied."],
    [plan({ pairs: ["system"] }), "The system settings on the pedal will be replaced."],
    [plan({ pairs: ["memory", "system"] }), "The memories and system settings on the pedal will be replaced."],
  ])("summarises the plan (%#)", (pendiente, text) => {
    writeDialog({ pendiente });
    expect(dialog().querySelector("[data-dialogo-texto]")).toHaveTextContent(text);
  });

  it("warns of the first thing that applies: unreadable audio before replaced audio", () => {
    writeDialog({ pendiente: plan({ audio_unreadable: [4, 9], audio: { replaces: [2] } }) });
    expect(alertBox()).toHaveTextContent(
      "The loops of 2 memories cannot be read (4, 9), so they are written without audio. Any WAV each already has stays.",
    );
    expect(alertBox()).not.toHaveTextContent("lose");
  });

  it("names the memory whose pedal audio is replaced, and warns plainly otherwise", () => {
    const { unmount } = writeDialog({ pendiente: plan({ audio: { replaces: [12] } }) });
    expect(alertBox()).toHaveTextContent("Memory 12 loses the audio it currently has on the pedal. This cannot be undone.");
    unmount();
    writeDialog();
    expect(alertBox()).toHaveTextContent("This cannot be undone. Do not disconnect the pedal while it writes.");
  });

  it("refuses a write that does not fit, but never for unknown free space", () => {
    const { unmount } = writeDialog({ pendiente: plan({ audio: { files: 2, total_bytes: 2 * MB, free_bytes: MB } }) });
    expect(alertBox()).toHaveTextContent("It does not fit on the pedal: 1 MB free.");
    expect(screen.getByRole("button", { name: "Write" })).toBeDisabled();
    unmount();
    writeDialog({ pendiente: plan({ audio: { files: 2, total_bytes: 2 * MB, free_bytes: null } }) });
    expect(screen.getByRole("button", { name: "Write" })).toBeEnabled();
  });

  it("shows a failed backup as an error in place of the warning, and leaves Write usable", () => {
    writeDialog({ errorAlGuardarPedal: "Could not save.", pendiente: plan({ audio: { replaces: [3] } }) });
    expect(alertBox()).toHaveAttribute("role", "alert");
    expect(alertBox()).toHaveTextContent("Could not save.");
    expect(screen.getByRole("button", { name: "Write" })).toBeEnabled();
  });

  it("while the backup runs, Write, the backup, Cancel and Escape do nothing", () => {
    const { props } = writeDialog({ guardandoPedal: true });
    expect(screen.getByRole("button", { name: "Write" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Saving the pedal…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(props.onCancelar).not.toHaveBeenCalled();
  });

  it("shows the saved backup and reports each button", () => {
    const { props } = writeDialog({ pedalGuardado: "BOSS RC-5 2026-03-05" });
    expect(screen.getByRole("status")).toHaveTextContent("Scene saved: “BOSS RC-5 2026-03-05”");
    fireEvent.click(screen.getByRole("button", { name: "Save pedal as scene" }));
    fireEvent.click(screen.getByRole("button", { name: "Write" }));
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(props.onGuardarPedal).toHaveBeenCalledTimes(1);
    expect(props.onConfirmar).toHaveBeenCalledTimes(1);
    expect(props.onCancelar).toHaveBeenCalledTimes(1);
  });

  it("speaks the interface language", async () => {
    await i18n.changeLanguage("es");
    writeDialog({ pendiente: plan({ pairs: ["memory"], audio: { files: 2, total_bytes: 1536 * 1024 } }) });
    expect(screen.getByRole("button", { name: "Escribir" })).toBeEnabled();
    expect(dialog().querySelector("[data-dialogo-texto]")?.textContent).toMatch(/1,5/);
  });
});

describe("WritingDialog", () => {
  it("says why a quit did not close the window", () => {
    render(<WritingDialog cierreRetenido />);
    expect(screen.getByRole("status")).toHaveTextContent("Vandrelico can't close while it writes to the pedal.");
  });

  it("has no button and stays on Escape", () => {
    render(<WritingDialog />);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(dialog()).toHaveAttribute("data-dialogo", "escribiendo-pedal");
    expect(screen.queryByRole("button")).toBeNull();
    expect(dialog()).toHaveTextContent("Do not disconnect the pedal or quit Vandrelico until it finishes.");
  });
});

describe("PedalFileNoticeDialog", () => {
  it("names the missing file under Details and closes on Understood and Escape", () => {
    const onCerrar = vi.fn();
    render(<PedalFileNoticeDialog aviso={{ motivo: "missing", detalle: "SYSTEM2.RC0" }} onCerrar={onCerrar} />);
    expect(dialog()).toHaveAccessibleName("A pedal file is missing");
    expect(document.querySelector("[data-aviso-archivo-pedal]")).toHaveAttribute("data-motivo", "missing");
    const details = document.querySelector("details[data-detalles-archivo-pedal]") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(details).toHaveTextContent("SYSTEM2.RC0");
    expect(document.querySelector("[data-aviso-archivo-pedal-alerta]")).toHaveTextContent(/^Don't keep writing to it\. Email \S+@\S+ and attach/);
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Understood" }));
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onCerrar).toHaveBeenCalledTimes(2);
  });

  it("titles an unreadable file apart", () => {
    render(<PedalFileNoticeDialog aviso={{ motivo: "unreadable", detalle: "MEMORY1.RC0: truncated" }} onCerrar={() => {}} />);
    expect(dialog()).toHaveAccessibleName("A pedal file can't be read");
  });
});

function interrupted(over: Partial<InterruptedWrite> & { outcome?: InterruptedWrite["state"]["outcome"] } = {}): InterruptedWrite {
  const { outcome = "noChange", ...rest } = over;
  return {
    pair: "memory",
    target_file: "MEMORY2.RC0",
    counters_before: { "MEMORY1.RC0": 4, "MEMORY2.RC0": 3, "SYSTEM1.RC0": 1, "SYSTEM2.RC0": 2 },
    counters_now: { "MEMORY1.RC0": 4, "MEMORY2.RC0": 3, "SYSTEM1.RC0": 1, "SYSTEM2.RC0": 2 },
    pending: [],
    already_written: [],
    audio_touched: [],
    started_at: "unix:0",
    ...rest,
    state: { outcome },
  };
}

describe("LastWriteDialog", () => {
  const body = () => document.querySelector("[data-escritura-interrumpida]");
  const pendingAlert = () => document.querySelector("[data-escritura-pendiente]");

  it.each([
    ["noChange", {}, "Nothing was written. The pedal is as it was.", null],
    ["completed", {}, "The new data reached the pedal, but the write could not be confirmed as clean. Write again to check.", null],
    ["writtenUnverified", {}, "The last write reached the pedal but didn’t pass the final check: try again.", "Until then, don’t rely on what’s on the pedal."],
    ["partial", { already_written: ["memory"] }, "The memories were written, but the system settings were not.", "Until then the pedal mixes new and old data."],
    ["partial", { already_written: ["memory", "system"] }, "The write only partly completed.", "Until then the pedal mixes new and old data."],
    ["partial", { already_written: [] }, "The write only partly completed.", "Until then the pedal mixes new and old data."],
    ["audioChanged", { audio_touched: [5] }, "but the audio of memories 5 had already", "ending in .vandrelico-old."],
    ["audioChanged", { audio_touched: [3, 7, 12] }, "the audio of memories 3, 7 and 12 had", "ending in .vandrelico-old."],
    ["usedSince", {}, "The pedal has been used since, so what happened cannot be known.", null],
    ["undiagnosable", {}, "Could not check what happened: a pedal file is missing or unreadable.", null],
    ["unreadable", {}, "The write marker could not be read, so what happened is unknown.", null],
  ] as const)("outcome %s (%#)", (outcome, over, text, alert) => {
    render(<LastWriteDialog aviso={interrupted({ outcome, ...(over as object) })} onCerrar={() => {}} />);
    expect(body()).toHaveAttribute("data-desenlace", outcome);
    expect(body()).toHaveTextContent(text);
    if (alert) expect(pendingAlert()).toHaveTextContent(alert);
    else expect(pendingAlert()).toBeNull();
  });

  // Every loop set aside is named, whatever the outcome; the audioChanged alert speaks of one only
  // when the pedal holds one.
  it.each([
    ["audioChanged", ["ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old"], "ending in .vandrelico-old."],
    ["completed", ["ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old"], "A previous loop is still on the pedal, set aside as:"],
    ["usedSince", ["ROLAND/WAVE/001_1/001_1.WAV.vandrelico-old", "ROLAND/WAVE/004_1/take.wav.2.vandrelico-old"], "set aside as:"],
    ["audioChanged", [], null],
    ["noChange", [], null],
  ] as const)("set aside under %s: %j", (outcome, files, alert) => {
    render(<LastWriteDialog aviso={interrupted({ outcome, audio_touched: [1], set_aside: [...files] })} onCerrar={() => {}} />);
    const named = Array.from(document.querySelectorAll("[data-apartados] li")).map((li) => li.textContent);
    expect(named).toEqual(files);
    const alerts = Array.from(document.querySelectorAll("[data-escritura-pendiente], [data-apartados-alerta]"));
    if (alert) expect(alerts.map((a) => a.textContent).join(" ")).toContain(alert);
    else expect(alerts).toEqual([]);
    // What ends the notice is said wherever a loop is named.
    const hint = document.querySelector("[data-apartados-pista]");
    if (files.length > 0) expect(hint).toHaveTextContent("move it off the pedal yourself once you have kept what you want of it, then write again.");
    else expect(hint).toBeNull();
  });

  it("details the pair, its file and each counter, a vanished file as missing", () => {
    const { counters_now } = interrupted();
    const now = { ...counters_now, "MEMORY2.RC0": 5 } as Record<string, number>;
    delete now["SYSTEM2.RC0"];
    render(<LastWriteDialog aviso={interrupted({ counters_now: now })} onCerrar={() => {}} />);
    const details = document.querySelector("details[data-detalles-escritura]") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(details).toHaveTextContent("Vandrelico was writing the memories, to MEMORY2.RC0.");
    const rows = Array.from(details.querySelectorAll("li")).map((li) => li.textContent);
    expect(rows).toEqual(["MEMORY1.RC04 → 4", "MEMORY2.RC03 → 5", "SYSTEM1.RC01 → 1", "SYSTEM2.RC02 → missing"]);
  });

  it("says when the marker no longer names its write", () => {
    render(<LastWriteDialog aviso={interrupted({ pair: null, target_file: null })} onCerrar={() => {}} />);
    expect(document.querySelector("[data-detalles-escritura]")).toHaveTextContent("The marker no longer says which write it came from.");
  });

  it("Understood acknowledges, Escape only closes", () => {
    const onCerrar = vi.fn();
    const onEntendido = vi.fn();
    const { unmount } = render(<LastWriteDialog aviso={interrupted()} onCerrar={onCerrar} onEntendido={onEntendido} />);
    fireEvent.click(screen.getByRole("button", { name: "Understood" }));
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onEntendido).toHaveBeenCalledTimes(1);
    expect(onCerrar).toHaveBeenCalledTimes(1);
    unmount();
    render(<LastWriteDialog aviso={interrupted()} onCerrar={onCerrar} />);
    fireEvent.click(screen.getByRole("button", { name: "Understood" }));
    expect(onCerrar).toHaveBeenCalledTimes(2);
  });
});
