import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import { row as memoryRow } from "@/test/fixtures";
import { BatchBar } from "@/screens/main-window/batch/BatchBar";
import { GroupSongDialog } from "./GroupSongDialog";
import { RenamePatternDialog } from "./RenamePatternDialog";
import { RenameSongDialog } from "./RenameSongDialog";
import { ReplicateDialog } from "./ReplicateDialog";

const row = (index: number, name = "") => memoryRow(index, { name, measure_length: null });

const noop = () => {};
const text = () => document.querySelector("[data-dialogo-texto]")?.textContent;
const confirmButton = (name: string) => screen.getByRole("button", { name });

describe("BatchBar", () => {
  const props = { onLimpiar: noop, onAplicarValor: noop, onReplicar: noop, onRenombrar: noop, onAgrupar: noop };

  it("is absent without a selection", () => {
    const { container } = render(<BatchBar seleccion={[]} {...props} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("counts one memory in the singular and lets it be grouped", () => {
    render(<BatchBar seleccion={[7]} {...props} />);
    expect(screen.getByRole("toolbar", { name: "Batch actions" })).toHaveTextContent("1 memory selected");
    expect(screen.getByRole("button", { name: "Group" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Group" })).toHaveAccessibleDescription(/range of contiguous memories/);
  });

  it("refuses to group a selection with gaps and says why", () => {
    const onAgrupar = vi.fn();
    render(<BatchBar seleccion={[3, 4, 6]} {...props} onAgrupar={onAgrupar} />);
    const group = screen.getByRole("button", { name: "Group" });
    expect(group).toBeDisabled();
    expect(group).toHaveAccessibleDescription("A song needs contiguous memories, with no gaps.");
    expect(screen.getByRole("toolbar")).toHaveTextContent("3 memories selected");
  });
});

describe("ReplicateDialog", () => {
  const rows = [row(1, "  Intro  "), row(2), row(3, "Verse")];

  it("lists every memory, counts the targets without the source, and sends the chosen source", async () => {
    const onReplicar = vi.fn();
    render(<ReplicateDialog rows={rows} seleccion={[1, 2, 3]} onReplicar={onReplicar} onCancelar={noop} />);
    const select = screen.getByRole("combobox", { name: "Memory to copy" });
    expect([...select.querySelectorAll("option")].map((o) => o.textContent)).toEqual(["01 · Intro", "02 · Unnamed", "03 · Verse"]);
    expect(text()).toBe("Memory 1 will be copied onto 2 memories, without its audio.");
    await userEvent.selectOptions(select, "3");
    expect(text()).toBe("Memory 3 will be copied onto 2 memories, without its audio.");
    await userEvent.click(confirmButton("Replicate"));
    expect(onReplicar).toHaveBeenCalledWith(3);
  });

  it("cannot replicate a selection that holds only the source", () => {
    render(<ReplicateDialog rows={rows} seleccion={[1]} onReplicar={noop} onCancelar={noop} />);
    expect(confirmButton("Replicate")).toBeDisabled();
  });

  it("shows a refusal inside the dialog", () => {
    render(<ReplicateDialog rows={rows} seleccion={[1, 2]} onReplicar={noop} onCancelar={noop} error="Nope." />);
    expect(screen.getByRole("dialog")).toContainElement(screen.getByRole("alert"));
    expect(screen.getByRole("alert")).toHaveTextContent("Nope.");
  });
});

describe("RenamePatternDialog", () => {
  const ten = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];

  it("previews the first and last names and counts the prefix", async () => {
    const onRenombrar = vi.fn();
    render(<RenamePatternDialog seleccion={ten} maximoNombre={12} onRenombrar={onRenombrar} onCancelar={noop} />);
    const input = screen.getByRole("textbox", { name: "Prefix" });
    expect(confirmButton("Rename")).toBeDisabled();
    await userEvent.type(input, "Verse");
    expect(text()).toBe("10 memories will be named from Verse 1 to Verse 10.");
    expect(document.querySelector("[data-sufijo-campo]")).toHaveTextContent("5/12");
    await userEvent.clear(input);
    await userEvent.type(input, "ABCDEFGHIJKLMN");
    expect(input).toHaveValue("ABCDEFGHIJKL");
    expect(text()).toBe("10 memories will be named from ABCDEFGHIJ 1 to ABCDEFGHI 10.");
    await userEvent.click(confirmButton("Rename"));
    expect(onRenombrar).toHaveBeenCalledWith("ABCDEFGHIJKL");
  });

  it("cannot send blanks only, and sends blanks around a prefix as typed", async () => {
    const onRenombrar = vi.fn();
    render(<RenamePatternDialog seleccion={[4]} maximoNombre={12} onRenombrar={onRenombrar} onCancelar={noop} />);
    const input = screen.getByRole("textbox", { name: "Prefix" });
    await userEvent.type(input, "   ");
    expect(confirmButton("Rename")).toBeDisabled();
    await userEvent.type(input, "Solo ");
    expect(text()).toBe("1 memory will be named    Solo 1.");
    await userEvent.click(confirmButton("Rename"));
    expect(onRenombrar).toHaveBeenCalledWith("   Solo ");
  });

  it("reads in Spanish", async () => {
    await i18n.changeLanguage("es");
    render(<RenamePatternDialog seleccion={[1, 2]} maximoNombre={12} onRenombrar={noop} onCancelar={noop} />);
    await userEvent.type(screen.getByRole("textbox"), "Toma");
    expect(text()).not.toContain("memories");
    expect(text()).toContain("Toma 2");
  });
});

describe("GroupSongDialog", () => {
  it("uses the singular with two-digit numbers for one memory", () => {
    render(<GroupSongDialog primera={7} ultima={7} conflicto={null} onAgrupar={noop} onCancelar={noop} />);
    expect(text()).toBe("1 memory, 07.");
  });

  it("sends confirm false first, and true once the conflict is shown", async () => {
    const onAgrupar = vi.fn();
    const { rerender } = render(<GroupSongDialog primera={3} ultima={6} conflicto={null} onAgrupar={onAgrupar} onCancelar={noop} />);
    expect(text()).toBe("4 memories, from 03 to 06.");
    expect(confirmButton("Group")).toBeDisabled();
    await userEvent.type(screen.getByRole("textbox", { name: "Song name" }), "Chorus");
    await userEvent.click(confirmButton("Group"));
    expect(onAgrupar).toHaveBeenLastCalledWith("Chorus", false);
    const conflict = [
      { id: 1, name: "Intro", first: 1, last: 4 },
      { id: 2, name: "Outro", first: 6, last: 9 },
    ];
    rerender(<GroupSongDialog primera={3} ultima={6} conflicto={conflict} onAgrupar={onAgrupar} onCancelar={noop} />);
    expect(document.querySelector("[data-dialogo-consecuencia]")).toHaveTextContent(
      "The range overlaps 2 songs: Intro, Outro. Those memories will leave them.",
    );
    expect(screen.getByRole("textbox")).toHaveValue("Chorus");
    await userEvent.click(confirmButton("Group anyway"));
    expect(onAgrupar).toHaveBeenLastCalledWith("Chorus", true);
  });
});

describe("RenameSongDialog", () => {
  it("starts from the song's name and sends the new one as typed", async () => {
    const onRenombrar = vi.fn();
    const onCancelar = vi.fn();
    render(<RenameSongDialog song={{ id: 4, name: "Bridge", first: 2, last: 3 }} onRenombrar={onRenombrar} onCancelar={onCancelar} />);
    const input = screen.getByRole("textbox", { name: "Song name" });
    expect(input).toHaveValue("Bridge");
    await userEvent.clear(input);
    expect(confirmButton("Rename")).toBeDisabled();
    await userEvent.type(input, "Coda ");
    await userEvent.click(confirmButton("Rename"));
    expect(onRenombrar).toHaveBeenCalledWith("Coda ");
    fireEvent.keyDown(input, { key: "Escape" });
    expect(onCancelar).toHaveBeenCalled();
  });
});
