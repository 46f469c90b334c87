import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import type { FieldValue } from "@/lib/api/types";
import type { OnEdit } from "./edit";
import { MemoryDetailPanel, type MemoryDetailPanelHandle, type MemoryDetailPanelProps } from "./MemoryDetailPanel";
import { MemoryNameField } from "./MemoryNameField";
import { NumberEditor } from "./NumberEditor";
import { openSections } from "./open-sections";
import { ProfileFieldRow } from "./ProfileFieldRow";
import { SystemView } from "./SystemView";
import { detail, dubMode, footChar, func, level, profile, row, sections, tempo, wavStat } from "@/test/fixtures";

afterEach(() => {
  openSections.clear();
  vi.restoreAllMocks();
});

const INVALID = "That value is not valid for this setting. The previous one was kept.";

/** A promise the test settles when it wants, to play the back end's answer. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function panelProps(over: Partial<MemoryDetailPanelProps> = {}): MemoryDetailPanelProps {
  return {
    profile,
    detail: detail(1),
    row: row(1),
    onEdit: vi.fn<OnEdit>().mockResolvedValue(null),
    onClose: vi.fn(),
    onImport: vi.fn(),
    onExport: vi.fn(),
    exportadoEn: null,
    silencio: null,
    versionAudio: 0,
    ...over,
  };
}

function openGroup(name: string) {
  fireEvent.click(document.querySelector(`button[data-seccion="${name}"]`)!);
}

describe("NumberEditor", () => {
  it.each([
    ["en", "120.5"],
    ["en", "120,5"],
    ["es", "120,5"],
    ["es", "120.5"],
    ["fr", " 120,5 "],
  ])("in %s, typing %j sends 120.5", async (lang, typed) => {
    await i18n.changeLanguage(lang);
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    render(<NumberEditor id="t" seccion="MASTER" campo={tempo} valorCrudo="1200" onEdit={onEdit} locale={lang} />);
    const input = screen.getByRole("textbox");
    expect(input).toHaveValue(lang === "en" ? "120.0" : "120,0");
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onEdit).toHaveBeenCalledWith("MASTER", "Tempo", "120.5");
  });

  it("sends nothing when the text was not changed, and an Enter then a blur send once", async () => {
    const answer = deferred<string | null>();
    const onEdit = vi.fn<OnEdit>().mockReturnValue(answer.promise);
    render(<NumberEditor id="l" seccion="TRACK1" campo={level} valorCrudo="100" onEdit={onEdit} locale="en" />);
    const input = screen.getByRole("textbox");
    fireEvent.blur(input);
    expect(onEdit).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: " 200 " } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    expect(onEdit.mock.calls).toEqual([["TRACK1", "PlyLvl", "200"]]);
    await act(async () => answer.resolve(null));
  });

  it("keeps the typed text until the stored value changes", () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    const { rerender } = render(<NumberEditor id="l" seccion="TRACK1" campo={level} valorCrudo="100" onEdit={onEdit} locale="en" />);
    const input = screen.getByRole("textbox");
    fireEvent.change(input, { target: { value: "15" } });
    rerender(<NumberEditor id="l" seccion="TRACK1" campo={level} valorCrudo="100" onEdit={onEdit} locale="en" />);
    expect(input).toHaveValue("15");
    rerender(<NumberEditor id="l" seccion="TRACK1" campo={level} valorCrudo="150" onEdit={onEdit} locale="en" />);
    expect(input).toHaveValue("150");
  });
});

describe("ProfileFieldRow", () => {
  it("offers an unlisted enum value first and sends only the listed choices, the stored one too", () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    render(<ProfileFieldRow seccion="TRACK1" campo={func} valorCrudo="25" onEdit={onEdit} />);
    const box = screen.getByRole("combobox", { name: "CC#80 FUNC" });
    expect(box).toHaveTextContent("25");
    expect(box).toHaveAttribute("data-campo-enum", "Func");
    const choose = (label: string) => {
      fireEvent.click(box);
      fireEvent.click(within(screen.getByRole("listbox")).getByRole("option", { name: label }));
    };
    choose("25");
    expect(onEdit).not.toHaveBeenCalled();
    choose("OFF");
    expect(onEdit).toHaveBeenLastCalledWith("TRACK1", "Func", "OFF");
  });

  it("sends the stored enum value again when it is chosen", () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    render(<ProfileFieldRow seccion="MASTER" campo={dubMode} valorCrudo="1" onEdit={onEdit} />);
    const box = screen.getByRole("combobox", { name: "DUB MODE" });
    expect(box).toHaveTextContent("REPLACE");
    fireEvent.click(box);
    fireEvent.click(screen.getByRole("option", { name: "REPLACE" }));
    expect(onEdit).toHaveBeenCalledWith("MASTER", "DubMode", "REPLACE");
  });

  it("edits a character outside the name as the character, not its code", async () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    render(<ProfileFieldRow seccion="SETUP" campo={footChar} valorCrudo="65" onEdit={onEdit} />);
    const input = screen.getByRole("textbox", { name: "FOOT" });
    expect(input).toHaveValue("A");
    fireEvent.change(input, { target: { value: "b" } });
    await act(async () => fireEvent.blur(input));
    expect(onEdit).toHaveBeenCalledWith("SETUP", "FootChar", "b");
  });

  it("marks an incomplete list only as incomplete, and an unverified raw field twice on a line of its own", () => {
    const { rerender } = render(<ProfileFieldRow seccion="TRACK1" campo={func} valorCrudo="0" onEdit={vi.fn()} />);
    expect([...document.querySelectorAll("[data-marca]")].map((m) => m.getAttribute("data-marca"))).toEqual(["incomplete"]);
    rerender(<ProfileFieldRow seccion="TRACK1" campo={wavStat} valorCrudo="7" onEdit={vi.fn()} />);
    const marks = [...document.querySelectorAll("[data-marca]")];
    expect(marks.map((m) => m.textContent)).toEqual(["Unconfirmed", "Preserved as is"]);
    expect(marks[1]).toHaveAttribute("title", expect.stringContaining("byte for byte"));
    expect(document.querySelector("[data-campo-crudo='WavStat']")).toHaveTextContent("7");
    // The field's name stands in for its missing label.
    expect(screen.getByText("WavStat")).toHaveClass("uppercase");
  });
});

describe("a refused value's message", () => {
  const refusal = { code: "edit.invalidValue", detail: "fuera de rango" };
  const fields: [string, (onEdit: OnEdit) => void, string][] = [
    ["a profile field", (onEdit) => render(<ProfileFieldRow seccion="SETUP" campo={footChar} valorCrudo="65" onEdit={onEdit} />), "FOOT"],
    ["the name", (onEdit) => render(<MemoryNameField seccion="NAME" maximo={12} valor="Intro" onEdit={onEdit} />), "NAME"],
  ];

  it.each(fields)("under %s is drawn in the language shown now, not the one it was refused in", async (_, draw, name) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    draw(vi.fn<OnEdit>().mockResolvedValue(refusal));
    const input = screen.getByRole("textbox", { name });
    fireEvent.change(input, { target: { value: "b" } });
    await act(async () => fireEvent.blur(input));
    expect(screen.getByRole("alert")).toHaveTextContent(i18n.t("error.edit.invalidValue"));
    await act(async () => void (await i18n.changeLanguage("es")));
    expect(screen.getByRole("alert")).toHaveTextContent("Ese valor no es válido para este ajuste. Se mantiene el anterior.");
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe("MemoryDetailPanel", () => {
  it("takes the focus when it comes on screen and names itself after the memory", () => {
    const list = document.createElement("button");
    document.body.append(list);
    list.focus();
    render(<MemoryDetailPanel {...panelProps({ detail: detail(7), row: row(7) })} />);
    expect(screen.getByRole("complementary", { name: "Memory 7" })).toHaveFocus();
    list.remove();
  });

  it("shows a refused value's message under its field and drops it, with the typed text, for another memory", async () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(INVALID);
    const props = panelProps({ onEdit });
    const { rerender } = render(<MemoryDetailPanel {...props} />);
    openGroup("MASTER");
    const input = screen.getByRole("textbox", { name: "TEMPO" });
    fireEvent.change(input, { target: { value: "120" } });
    await act(async () => fireEvent.blur(input));
    expect(onEdit).toHaveBeenCalledWith("MASTER", "Tempo", "120");
    const message = screen.getByRole("alert");
    expect(message).toHaveTextContent(INVALID);
    expect(message).toHaveAttribute("id", "campo-MASTER-Tempo-error");
    expect(input).toHaveValue("120");
    expect(input).toHaveAttribute("aria-invalid", "true");
    expect(input.getAttribute("aria-describedby")).toContain("campo-MASTER-Tempo-error");

    rerender(<MemoryDetailPanel {...props} detail={detail(2)} row={row(2)} />);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("textbox", { name: "TEMPO" })).toHaveValue("120.0");
    expect(screen.getByRole("textbox", { name: "TEMPO" })).not.toHaveAttribute("aria-invalid");
  });

  it("draws the next memory's title, name and audio at once and keeps the settings still shown out of reach until its own arrive", () => {
    const props = panelProps({
      detail: detail(2, { "MASTER/Tempo": "1205" }),
      row: row(2),
      seccionAudio: (p) => <p data-audio-de={p.row.index} />,
    });
    const { rerender } = render(<MemoryDetailPanel {...props} />);
    openGroup("MASTER");
    rerender(<MemoryDetailPanel {...props} row={row(3)} />);
    const panel = screen.getByRole("complementary", { name: "Memory 3" });
    expect(panel).toHaveAttribute("aria-busy", "true");
    expect(screen.getByRole("heading", { name: "Memory 3" })).toBeInTheDocument();
    expect(document.querySelector("#campo-nombre")).toHaveValue("Loop 3");
    expect(document.querySelector("[data-audio-de]")).toHaveAttribute("data-audio-de", "3");
    // Memory 2's settings stay drawn, so nothing blinks, but neither they nor the name take input.
    const tempoInput = screen.getByRole("textbox", { name: "TEMPO" });
    expect(tempoInput).toHaveValue("120.5");
    expect(tempoInput.closest("[inert]")).not.toBeNull();
    expect(document.querySelector("#campo-nombre")!.closest("[inert]")).not.toBeNull();

    rerender(<MemoryDetailPanel {...props} detail={detail(3)} row={row(3)} />);
    expect(panel).not.toHaveAttribute("aria-busy");
    expect(screen.getByRole("textbox", { name: "TEMPO" })).toHaveValue("120.0");
    expect(document.querySelector("[inert]")).toBeNull();
  });

  it("sends a typed value on Escape before it closes, and stays open when the value is refused", async () => {
    const answer = deferred<string | null>();
    const onEdit = vi.fn<OnEdit>().mockReturnValue(answer.promise);
    const onClose = vi.fn();
    render(<MemoryDetailPanel {...panelProps({ onEdit, onClose })} />);
    openGroup("TRACK1");
    const input = screen.getByRole("textbox", { name: "LEVEL" });
    input.focus();
    fireEvent.change(input, { target: { value: "201" } });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(onEdit).toHaveBeenCalledWith("TRACK1", "PlyLvl", "201");
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => answer.resolve(INVALID));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent(INVALID);

    // The refused text is not sent again: the second Escape closes.
    await act(async () => fireEvent.keyDown(input, { key: "Escape" }));
    expect(onEdit).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);

    fireEvent.change(input, { target: { value: "200" } });
    onEdit.mockResolvedValue(null);
    await act(async () => fireEvent.keyDown(input, { key: "Escape" }));
    expect(onEdit).toHaveBeenLastCalledWith("TRACK1", "PlyLvl", "200");
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("lets the owner send pending text first, as the undo shortcut needs", async () => {
    const order: string[] = [];
    const onEdit = vi.fn<OnEdit>(async (_s, f, v) => {
      order.push(`${f}=${v}`);
      return null;
    });
    const ref = createRef<MemoryDetailPanelHandle>();
    render(<MemoryDetailPanel ref={ref} {...panelProps({ onEdit })} />);
    openGroup("TRACK1");
    fireEvent.change(screen.getByRole("textbox", { name: "LEVEL" }), { target: { value: "80" } });
    fireEvent.change(screen.getByRole("textbox", { name: "NAME" }), { target: { value: "Intro " } });
    let accepted: boolean | undefined;
    await act(async () => {
      accepted = await ref.current!.commitPending();
      order.push("undo");
    });
    expect(accepted).toBe(true);
    expect(order.sort()).toEqual(["NAME=Intro ", "PlyLvl=80", "undo"].sort());
    expect(order.at(-1)).toBe("undo");
  });

  it("sends a value once: a commit after its answer, before the stored value is drawn, finds nothing new", async () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    const ref = createRef<MemoryDetailPanelHandle>();
    render(<MemoryDetailPanel ref={ref} {...panelProps({ onEdit })} />);
    openGroup("MASTER");
    const input = screen.getByRole("textbox", { name: "TEMPO" });
    fireEvent.change(input, { target: { value: "104.5" } });
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    // Accepted, and the panel still has the old detail (its reload is not drawn yet).
    let accepted: boolean | undefined;
    await act(async () => {
      accepted = await ref.current!.commitPending();
    });
    await act(async () => fireEvent.blur(input));
    expect(accepted).toBe(true);
    expect(onEdit.mock.calls).toEqual([["MASTER", "Tempo", "104.5"]]);
    expect(input).toHaveValue("104.5");
  });

  it("does not send a refused text again, nor the stored value typed back, but sends a new text", async () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(INVALID);
    render(<MemoryDetailPanel {...panelProps({ onEdit })} />);
    openGroup("MASTER");
    const input = screen.getByRole("textbox", { name: "TEMPO" });
    const commit = async (text: string) => {
      fireEvent.change(input, { target: { value: text } });
      await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    };
    await commit("120");
    await commit("120");
    await commit("120.0");
    onEdit.mockResolvedValue(null);
    await commit("121.0");
    expect(onEdit.mock.calls.map((c) => c[2])).toEqual(["120", "121.0"]);
  });

  it("closes only an open list on Escape", () => {
    const onClose = vi.fn();
    render(<MemoryDetailPanel {...panelProps({ onClose })} />);
    openGroup("MASTER");
    const box = screen.getByRole("combobox", { name: "DUB MODE" });
    fireEvent.click(box);
    fireEvent.keyDown(box, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });

  it("keeps a section open for the next memory and the next panel", () => {
    const props = panelProps();
    const { rerender, unmount } = render(<MemoryDetailPanel {...props} />);
    expect(screen.queryByRole("textbox", { name: "TEMPO" })).toBeNull();
    openGroup("MASTER");
    expect(document.querySelector("[data-seccion='MASTER']")).toHaveAttribute("aria-expanded", "true");
    rerender(<MemoryDetailPanel {...props} detail={detail(2, { "MASTER/Tempo": "1405" })} row={row(2)} />);
    expect(screen.getByRole("textbox", { name: "TEMPO" })).toHaveValue("140.5");
    unmount();
    render(<MemoryDetailPanel {...props} />);
    expect(screen.getByRole("textbox", { name: "TEMPO" })).toBeInTheDocument();
    expect(document.querySelector("[data-seccion='TRACK1']")).toHaveAttribute("aria-expanded", "false");
    openGroup("MASTER");
    expect(screen.queryByRole("textbox", { name: "TEMPO" })).toBeNull();
  });

  it("edits the name whole and untrimmed, within the name's length, and shows the tempo warning", async () => {
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    render(<MemoryDetailPanel {...panelProps({ onEdit, row: row(1, { name: "", needs_review: true }) })} />);
    expect(screen.getByRole("alert")).toHaveTextContent("The audio no longer matches the tempo");
    const name = document.querySelector<HTMLInputElement>("#campo-nombre")!;
    expect(name).toHaveAttribute("placeholder", "Unnamed");
    expect(name).toHaveAttribute("maxLength", "12");
    expect(document.querySelector("[data-sufijo-campo]")).toHaveTextContent("0/12");
    fireEvent.change(name, { target: { value: " Intro" } });
    expect(document.querySelector("[data-sufijo-campo]")).toHaveTextContent("6/12");
    await act(async () => fireEvent.keyDown(name, { key: "Enter" }));
    expect(onEdit).toHaveBeenCalledWith("NAME", "NAME", " Intro");
    // The name section gets no group of its own.
    expect(document.querySelector("[data-grupo='NAME']")).toBeNull();
  });
});

describe("SystemView", () => {
  it("shows every section open with values in displayed form", async () => {
    const valores: FieldValue[] = [{ section: "SETUP", name: "MemoryNumber", raw: "0", display: "1" }];
    const onEdit = vi.fn<OnEdit>().mockResolvedValue(null);
    render(<SystemView secciones={sections.filter((s) => s.scope === "system")} valores={valores} onEdit={onEdit} />);
    expect(screen.getByRole("heading", { name: "SETUP" })).toHaveAttribute("data-seccion", "SETUP");
    const input = screen.getByRole("textbox", { name: "MEMORY" });
    expect(input).toHaveValue("1");
    expect(document.querySelector("[data-sufijo-campo]")).toHaveTextContent("1–99");
    fireEvent.change(input, { target: { value: "99" } });
    await act(async () => fireEvent.blur(input));
    expect(onEdit).toHaveBeenCalledWith("SETUP", "MemoryNumber", "99");
  });
});
