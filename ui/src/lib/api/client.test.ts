import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, ok, reject } from "@/test/fake-bridge";
import { summary } from "@/test/fixtures";
import * as bridgeModule from "./bridge";
import { setBridge } from "./bridge";
import { editMemoryField, getAudioPreview, getMemory, pendingWrite, setMenuLanguage, toBytes } from "./commands";
import { handleDrop, memoryAtPoint, onOpenSettings, onSceneOpened } from "./events";
import {
  acceptDestination,
  heldScene,
  pickPackageDestination,
  pickSceneToOpen,
  pickWav,
  proposedDestination,
  proposeSceneName,
  resetLastSaveFolder,
} from "./shell";

const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  vi.restoreAllMocks();
  resetLastSaveFolder();
});

describe("command calls", () => {
  it("sends the argument keys as JSON and resolves with the decoded reply", async () => {
    const bridge = new FakeBridge((name) => (name === "get_memory" ? ok({ index: 3, fields: [] }) : ok(null)));
    setBridge(bridge);
    await expect(getMemory(3)).resolves.toEqual({ index: 3, fields: [] });
    await editMemoryField(3, "NAME", "NAME", "Intro");
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      ["get_memory", { index: 3 }],
      ["edit_memory_field", { index: 3, section: "NAME", field: "NAME", value: "Intro" }],
    ]);
  });

  it("leaves out a key whose value is undefined and sends null as null", async () => {
    const bridge = new FakeBridge(() => ok({ pairs: [], audio_pending: [], audio_unreadable: [], audio: {} }));
    setBridge(bridge);
    await pendingWrite("/Volumes/BOSS RC-5", null);
    expect(bridge.calls[0].args).toEqual({ path: "/Volumes/BOSS RC-5", expected: null });
    expect("targets" in bridge.calls[0].args).toBe(false);
  });

  it("rejects with the rejection value unchanged: an object or a plain text", async () => {
    const failure = { code: "link.noPort", detail: "no se encontró el puerto MIDI" };
    const bridge = new FakeBridge((name) =>
      name === "get_memory" ? reject(failure) : { kind: "reject", payload: JSON.stringify("idioma desconocido: de") },
    );
    setBridge(bridge);
    await expect(getMemory(1)).rejects.toEqual(failure);
    await expect(setMenuLanguage("en")).rejects.toBe("idioma desconocido: de");
  });

  it("matches replies to calls by id when they arrive out of order", async () => {
    const bridge = new FakeBridge();
    setBridge(bridge);
    const first = getMemory(1);
    const second = getMemory(2);
    await flush();
    bridge.reply(bridge.calls[1].id, "ok", JSON.stringify({ index: 2, fields: [] }));
    bridge.reply(bridge.calls[0].id, "ok", JSON.stringify(null));
    await expect(second).resolves.toEqual({ index: 2, fields: [] });
    await expect(first).resolves.toBeNull();
  });

  describe("the preview", () => {
    const URL_DEL_SHELL = "app://localhost/__raw/abc";
    // A 16-bit mono WAV of two frames at 8000 Hz: 16384 and -8192.
    const riff = new Uint8Array([
      ...new TextEncoder().encode("RIFF"), 40, 0, 0, 0, ...new TextEncoder().encode("WAVEfmt "), 16, 0, 0, 0, 1, 0, 1, 0,
      0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, ...new TextEncoder().encode("data"), 4, 0, 0, 0, 0, 0x40, 0, 0xe0,
    ]);
    let objectUrls: string[];
    let revoked: string[];
    const OUTLINE = { channels: 1, sample_rate: 8000, frames: 2, peaks: [[16384, -8192]] };
    /** The shell answering with its URL and, when given, the outline. */
    const shell = (outline: unknown = null) => {
      const bridge = new FakeBridge(() => ({ kind: "raw", payload: JSON.stringify({ url: URL_DEL_SHELL, outline }) }));
      setBridge(bridge);
      return bridge;
    };
    beforeEach(() => {
      objectUrls = [];
      revoked = [];
      URL.createObjectURL = vi.fn(() => {
        objectUrls.push(`blob:test/${objectUrls.length + 1}`);
        return objectUrls[objectUrls.length - 1];
      });
      URL.revokeObjectURL = vi.fn((u: string) => void revoked.push(u));
    });

    it("is streamed from the shell's URL and drawn from the shell's outline, never read whole", async () => {
      const bridge = shell(OUTLINE);
      const read = vi.spyOn(bridgeModule, "readRawUrl");
      const preview = await getAudioPreview(4);
      expect(read).not.toHaveBeenCalled();
      expect(preview.url).toBe(URL_DEL_SHELL);
      expect(preview.outline?.duration).toBe(2 / 8000);
      expect([...preview.outline!.peaks[0]]).toEqual([0.5, -0.25]);
      expect(bridge.released).toEqual([]);
      preview.release();
      await flush();
      expect(bridge.released).toEqual([URL_DEL_SHELL]);
      expect(objectUrls).toEqual([]);
    });

    it("without a usable outline is read whole, outlined here, and the shell's URL let go", async () => {
      const bridge = shell({ channels: 1, sample_rate: 8000, frames: 0, peaks: [[]] });
      const read = vi.spyOn(bridgeModule, "readRawUrl").mockResolvedValue(riff.buffer);
      const preview = await getAudioPreview(4);
      expect(read).toHaveBeenCalledWith(URL_DEL_SHELL);
      await flush();
      expect(bridge.released).toEqual([URL_DEL_SHELL]);
      expect(preview.url).toBe("blob:test/1");
      expect([...preview.outline!.peaks[0]]).toEqual([0.5, -0.25]);
      preview.release();
      expect(revoked).toEqual(["blob:test/1"]);
    });

    it("lets the shell's URL go when its bytes cannot be read", async () => {
      const bridge = shell();
      vi.spyOn(bridgeModule, "readRawUrl").mockRejectedValue(new Error("gone"));
      await expect(getAudioPreview(4)).rejects.toThrow("gone");
      await flush();
      expect(bridge.released).toEqual([URL_DEL_SHELL]);
    });

    it("takes a bare URL from the shell as a preview without an outline", async () => {
      setBridge(new FakeBridge(() => ({ kind: "raw", payload: URL_DEL_SHELL })));
      const read = vi.spyOn(bridgeModule, "readRawUrl").mockResolvedValue(riff.buffer);
      await getAudioPreview(4);
      expect(read).toHaveBeenCalledWith(URL_DEL_SHELL);
    });

    it("takes bytes that come in the reply itself as a WAV object", async () => {
      setBridge(new FakeBridge(() => ok([...riff])));
      const preview = await getAudioPreview(4);
      expect(preview.url).toBe("blob:test/1");
      const blob = (URL.createObjectURL as ReturnType<typeof vi.fn>).mock.calls[0][0] as Blob;
      expect(blob.type).toBe("audio/wav");
      expect(blob.size).toBe(riff.length);
      expect(preview.outline?.peaks[0]).toHaveLength(2);
    });
  });

  it("accepts the preview's bytes in any byte form", () => {
    const expected = new Uint8Array([1, 2, 3]);
    expect(toBytes([1, 2, 3])).toEqual(expected);
    expect(toBytes(expected.buffer)).toEqual(expected);
    expect(toBytes(new Uint8Array([9, 1, 2, 3]).subarray(1))).toEqual(expected);
    expect(toBytes(new DataView(new Uint8Array([1, 2, 3]).buffer))).toEqual(expected);
  });

  it("rejects with an error when the page runs outside the window", async () => {
    await expect(getMemory(1)).rejects.toThrow(Error);
  });
});

describe("choosing a scene", () => {
  it("asks for one file with the Vandrelico filter and applies the .rc0 rule", async () => {
    const bridge = new FakeBridge();
    setBridge(bridge);
    const picked = pickSceneToOpen();
    await flush();
    expect(bridge.dialogs[0].kind).toBe("open");
    expect(bridge.dialogs[0].options).toEqual({
      directory: false,
      filters: [{ name: "Vandrelico", extensions: ["vandrelico", "RC0", "rc0"] }],
      defaultPath: null,
      title: null,
    });
    bridge.dialogClosed.emit(bridge.dialogs[0].id, JSON.stringify("/Volumes/BOSS RC-5/ROLAND/DATA/MEMORY2.RC0"));
    await expect(picked).resolves.toBe("/Volumes/BOSS RC-5");
  });

  it("counts anything but a single text as a cancel", async () => {
    const bridge = new FakeBridge();
    setBridge(bridge);
    const cancelled = pickWav();
    const listed = pickWav();
    await flush();
    bridge.dialogClosed.emit(bridge.dialogs[1].id, JSON.stringify(["/a.wav", "/b.wav"]));
    bridge.dialogClosed.emit(bridge.dialogs[0].id, "null");
    await expect(cancelled).resolves.toBeNull();
    await expect(listed).resolves.toBeNull();
  });
});

describe("package destination", () => {
  it("proposes the package's folder, the last folder, the documents folder, or the file alone", () => {
    expect(proposedDestination("Live", "/home/ana/Escenas/Live.vandrelico", "/home/ana", "/home/ana/Documents")).toBe(
      "/home/ana/Escenas/Live.vandrelico",
    );
    expect(proposedDestination("Live", "/Volumes/X/Live.vandrelico", "/home/ana", "/home/ana/Documents/")).toBe(
      "/home/ana/Documents/Live.vandrelico",
    );
    expect(proposedDestination("Live", null, null, null)).toBe("Live.vandrelico");
    acceptDestination("/home/ana/Directos/Set", "/home/ana");
    expect(proposedDestination("Otra", null, "/home/ana", "/home/ana/Documents")).toBe("/home/ana/Directos/Otra.vandrelico");
  });

  it("completes the extension and remembers only folders inside home", async () => {
    expect(acceptDestination("/tmp/Set", "/home/ana")).toBe("/tmp/Set.vandrelico");
    expect(acceptDestination("/tmp/Set.VANDRELICO", "/home/ana")).toBe("/tmp/Set.VANDRELICO");
    expect(proposedDestination("X", null, "/home/ana", "/home/ana/Documents")).toBe("/home/ana/Documents/X.vandrelico");

    const bridge = new FakeBridge();
    setBridge(bridge);
    const chosen = pickPackageDestination("BOSS RC-5 2026-03-05");
    await flush();
    expect(bridge.dialogs[0].kind).toBe("save");
    expect(bridge.dialogs[0].options.defaultPath).toBe("/home/ana/Documents/BOSS RC-5 2026-03-05.vandrelico");
    bridge.dialogClosed.emit(bridge.dialogs[0].id, JSON.stringify("/home/ana/Sets/Set"));
    await expect(chosen).resolves.toBe("/home/ana/Sets/Set.vandrelico");
    expect(proposedDestination("Y", null, "/home/ana", "/home/ana/Documents")).toBe("/home/ana/Sets/Y.vandrelico");
  });

  it("proposes a scene name from its package or from the device and the date", () => {
    const fecha = new Date(2026, 2, 5);
    expect(proposeSceneName({ aparato: "BOSS RC-5", fecha })).toBe("BOSS RC-5 2026-03-05");
    expect(proposeSceneName({ aparato: "  ", nombreDeLaEscena: "RC-5", fecha })).toBe("RC-5 2026-03-05");
    expect(proposeSceneName({ guardadaEn: "/home/ana/Live.vandrelico", aparato: "BOSS RC-5", fecha })).toBe("Live");
    expect(proposeSceneName({ guardadaEn: "/.vandrelico/", aparato: "BOSS RC-5", fecha })).toBe("BOSS RC-5 2026-03-05");
  });
});

describe("events", () => {
  it("hands a package over once when asked at subscription and again on the event", async () => {
    const waiting = ["/home/ana/Live.vandrelico", null, "/home/ana/Otra.vandrelico"];
    const bridge = new FakeBridge((name) => (name === "take_opened_scene" ? ok(waiting.shift() ?? null) : undefined));
    setBridge(bridge);
    const opened: string[] = [];
    const end = onSceneOpened((p) => opened.push(p));
    await flush();
    expect(opened).toEqual(["/home/ana/Live.vandrelico"]);
    bridge.backendEvent.emit("scene-opened", "null");
    await flush();
    expect(opened).toEqual(["/home/ana/Live.vandrelico"]);
    bridge.backendEvent.emit("scene-opened", "null");
    await flush();
    expect(opened).toEqual(["/home/ana/Live.vandrelico", "/home/ana/Otra.vandrelico"]);
    end();
    bridge.backendEvent.emit("scene-opened", "null");
    await flush();
    expect(bridge.callsOf("take_opened_scene")).toHaveLength(3);
  });

  it("ends a subscription ended before the bridge was there", async () => {
    let release: (b: FakeBridge) => void = () => {};
    const bridge = new FakeBridge();
    vi.spyOn(bridgeModule, "getBridge").mockReturnValue(new Promise((r) => (release = r)));
    const handler = vi.fn();
    const end = onOpenSettings(handler);
    end();
    release(bridge);
    await flush();
    bridge.backendEvent.emit("abrir-ajustes", "null");
    expect(handler).not.toHaveBeenCalled();
    expect(bridge.backendEvent.listeners).toHaveLength(0);
  });

  it("only reacts to its own event", async () => {
    const bridge = new FakeBridge();
    setBridge(bridge);
    const handler = vi.fn();
    onOpenSettings(handler);
    await flush();
    bridge.backendEvent.emit("cierre-solicitado", "null");
    bridge.backendEvent.emit("abrir-ajustes", "null");
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("turns drops into page coordinates and takes only the first file", () => {
    const calls: unknown[] = [];
    const handlers = {
      over: (x: number, y: number) => calls.push(["over", x, y]),
      drop: (x: number, y: number, p: string) => calls.push(["drop", x, y, p]),
      leave: () => calls.push(["leave"]),
    };
    handleDrop(handlers, "over", "[]", 200, 100, 2);
    handleDrop(handlers, "drop", JSON.stringify(["/a.wav", "/b.wav", "/c.wav"]), 200, 100, 2);
    handleDrop(handlers, "drop", "[]", 10, 10, 0);
    handleDrop(handlers, "enter", JSON.stringify(["/a.wav"]), 10, 10, 1);
    handleDrop(handlers, "leave", "[]", 0, 0, 1);
    expect(calls).toEqual([["over", 100, 50], ["drop", 100, 50, "/a.wav"], ["leave"], ["leave"], ["leave"]]);
  });

  it("finds the memory under a point through its row, through the held cover and a dialog's backdrop but not a dialog", () => {
    document.body.innerHTML = `<table><tbody><tr data-memoria="12"><td><span id="cell">x</span></td></tr></tbody></table><p id="out">y</p>
      <div id="cover" data-held-cover="true"></div><div id="backdrop" data-dialogo-fondo="true"><div id="box" data-dialogo="x"><b id="in">z</b></div></div>`;
    const at = vi.fn();
    document.elementsFromPoint = at;
    const stack = (...ids: string[]) => at.mockReturnValue(ids.map((id) => document.getElementById(id)));
    const cases: [string[], number | null][] = [
      [["cell"], 12],
      [["out"], null],
      [[], null],
      [["cover", "cell"], 12],
      [["backdrop", "cover", "cell"], 12],
      [["in", "box", "backdrop", "cell"], null],
    ];
    for (const [ids, memory] of cases) {
      stack(...ids);
      expect(memoryAtPoint(1, 1), ids.join(" > ")).toBe(memory);
    }
  });
});

describe("the held scene", () => {
  it("asks the shell through the command replies and gives its answer", async () => {
    const held = { summary: summary("Set"), origin: { kind: "pedal", path: "/p" }, saved_as_package: false };
    setBridge(new FakeBridge((name) => (name === "heldScene" ? ok(held) : undefined)));
    await expect(heldScene()).resolves.toEqual(held);
    setBridge(new FakeBridge());
    await expect(heldScene()).resolves.toBeNull();
  });
});
