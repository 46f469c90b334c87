import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { mergeClasses } from "@/lib/utils";
import { Combobox, ListsClosed } from "./combobox";
import { DialogFrame } from "./dialog-frame";
import { Input } from "./input";

afterEach(() => vi.useRealTimers());

describe("mergeClasses", () => {
  it("lets the caller's class win and skips empty values", () => {
    expect(mergeClasses("px-4 h-10 text-muted-foreground", "px-2", { "h-8": true, hidden: false }, null, ["text-foreground"])).toBe(
      "px-2 h-8 text-foreground",
    );
    // A theme font size and a text colour are different properties.
    expect(mergeClasses("text-status text-foreground")).toBe("text-status text-foreground");
  });
});

describe("Combobox", () => {
  const options = [
    { id: "OFF", etiqueta: "OFF" },
    { id: "ON", etiqueta: "ON" },
  ];

  it("chooses by type-ahead while closed, searching after the current option and round", () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<Combobox opciones={options} valor="ON" onChange={onChange} etiqueta="Loop" />);
    const button = screen.getByRole("combobox");
    fireEvent.keyDown(button, { key: "o" });
    vi.advanceTimersByTime(100);
    fireEvent.keyDown(button, { key: "f" });
    expect(onChange.mock.calls).toEqual([["OFF"], ["OFF"]]);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("shows the first option when the value matches none and opens on it", () => {
    render(<Combobox opciones={options} valor="??" onChange={() => {}} etiqueta="Loop" />);
    const button = screen.getByRole("combobox");
    expect(button).toHaveTextContent("OFF");
    fireEvent.keyDown(button, { key: "Enter" });
    const list = screen.getByRole("listbox");
    expect(list).toHaveAttribute("data-desplegable-lista", "true");
    expect(button).toHaveAttribute("aria-activedescendant", `${list.id}-op-0`);
  });

  it("moves with the keys, stops at the ends and chooses with Enter", () => {
    function Controlled() {
      const [value, setValue] = useState("OFF");
      return <Combobox opciones={[...options, { id: "AUTO", etiqueta: "AUTO" }]} valor={value} onChange={setValue} etiqueta="Loop" />;
    }
    render(<Controlled />);
    const button = screen.getByRole("combobox");
    fireEvent.keyDown(button, { key: "ArrowDown" });
    ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"].forEach((key) => fireEvent.keyDown(button, { key }));
    fireEvent.keyDown(button, { key: "ArrowUp" });
    fireEvent.keyDown(button, { key: "Enter" });
    expect(button).toHaveTextContent("ON");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(button).toHaveAttribute("aria-expanded", "false");
  });

  it("closes on a press outside", () => {
    render(<Combobox opciones={options} valor="ON" onChange={() => {}} etiqueta="Loop" />);
    fireEvent.click(screen.getByRole("combobox"));
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("while its lists are closed from above: an open list closes, and no click, key or type-ahead chooses", () => {
    const onChange = vi.fn();
    const field = (closed: boolean) => (
      <ListsClosed.Provider value={closed}>
        <Combobox opciones={options} valor="OFF" onChange={onChange} etiqueta="Loop" />
      </ListsClosed.Provider>
    );
    const { rerender } = render(field(false));
    const button = screen.getByRole("combobox");
    fireEvent.click(button);
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    const on = screen.getByRole("option", { name: "ON" });

    rerender(field(true));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(button).toHaveAttribute("aria-expanded", "false");
    fireEvent.click(on);
    fireEvent.click(button);
    fireEvent.keyDown(button, { key: "ArrowDown" });
    fireEvent.keyDown(button, { key: "Enter" });
    fireEvent.keyDown(button, { key: "o" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();

    rerender(field(false));
    fireEvent.click(button);
    fireEvent.click(screen.getByRole("option", { name: "ON" }));
    expect(onChange).toHaveBeenCalledWith("ON");
  });
});

describe("DialogFrame", () => {
  function Host({ children, withFooter = true }: { children?: React.ReactNode; withFooter?: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>opener</button>
        {open && (
          <DialogFrame titulo="Rename song" marca="renombrar-cancion" onCancelar={() => setOpen(false)} confirmar="Rename" sinPie={!withFooter} sinCancelar={!withFooter}>
            {children}
          </DialogFrame>
        )}
      </>
    );
  }

  it("focuses the first field, returns the focus when it goes away, and cancels on Escape", () => {
    render(
      <Host>
        <Input id="nombre" defaultValue="Intro" />
      </Host>,
    );
    const opener = screen.getByRole("button", { name: "opener" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Rename song" });
    expect(dialog).toHaveAttribute("data-dialogo", "renombrar-cancion");
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(screen.getByRole("textbox")).toHaveFocus();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(opener).toHaveFocus();
  });

  it("without fields focuses Cancel, the first footer button, and keeps Tab inside", () => {
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "opener" }));
    const cancel = screen.getByRole("button", { name: "Cancel" });
    const confirm = screen.getByRole("button", { name: "Rename" });
    expect(cancel).toHaveFocus();
    confirm.focus();
    fireEvent.keyDown(confirm, { key: "Tab" });
    expect(cancel).toHaveFocus();
    fireEvent.keyDown(cancel, { key: "Tab", shiftKey: true });
    expect(confirm).toHaveFocus();
  });

  it("takes the focus itself when it has nothing to focus, and keeps it on Tab", () => {
    render(<Host withFooter={false} />);
    fireEvent.click(screen.getByRole("button", { name: "opener" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveFocus();
    fireEvent.keyDown(dialog, { key: "Tab" });
    expect(dialog).toHaveFocus();
  });

  it("prefers the element marked for the first focus", () => {
    render(
      <Host>
        <Input id="a" />
        <button data-foco-inicial="true">marked</button>
      </Host>,
    );
    fireEvent.click(screen.getByRole("button", { name: "opener" }));
    expect(screen.getByRole("button", { name: "marked" })).toHaveFocus();
  });

  it("answers Escape only when on top: the dialog under another stays", () => {
    const under = vi.fn();
    const over = vi.fn();
    render(
      <>
        <DialogFrame titulo="Under" marca="abajo" onCancelar={under} />
        <DialogFrame titulo="Over" marca="arriba" onCancelar={over} />
      </>,
    );
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(over).toHaveBeenCalledTimes(1);
    expect(under).not.toHaveBeenCalled();
  });

  it("does not close on a click of the dimmed background", () => {
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "opener" }));
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});

describe("Input", () => {
  it("appends its suffix to what describes it", () => {
    render(<Input id="n" aria-describedby="n-error" sufijo="5/12" />);
    const input = screen.getByRole("textbox");
    const suffix = document.querySelector("[data-sufijo-campo]")!;
    expect(input.getAttribute("aria-describedby")).toBe(`n-error ${suffix.id}`);
    expect(suffix).toHaveTextContent("5/12");
  });

  it("has no description when none is given and no suffix", () => {
    render(<Input id="n" />);
    expect(screen.getByRole("textbox")).not.toHaveAttribute("aria-describedby");
  });
});
