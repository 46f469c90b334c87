import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import { field, profileWith, section } from "@/test/fixtures";
import { ApplyValueDialog } from "./ApplyValueDialog";

const profile = profileWith([
  section("NAME", [field("C01", { kind: "char", role: "name_char" })]),
  section("TRACK", [
    field("LEVEL", { min: 0, max: 200, default: 100 }),
    field("REVERSE", { kind: "enum", values: ["OFF", "ON"], default: 0 }),
  ]),
  section("MASTER", [field("TEMPO", { unit: "tenths_bpm", min: 400, max: 3000, default: 1200 })]),
]);

const summary = () => document.querySelector("[data-dialogo-texto]")?.textContent;
const apply = () => screen.getByRole("button", { name: "Apply" });

describe("ApplyValueDialog", () => {
  it("applies the value the field starts with, without typing anything", async () => {
    const onAplicar = vi.fn();
    render(<ApplyValueDialog profile={profile} seleccion={[1, 2, 3]} onAplicar={onAplicar} onCancelar={vi.fn()} />);
    const select = screen.getByRole("combobox", { name: "Field" });
    expect([...select.querySelectorAll("option")].map((o) => o.textContent)).toEqual(["TRACK · LEVEL", "TRACK · REVERSE", "MASTER · TEMPO"]);
    expect(summary()).toBe("LEVEL will be set to 100 in 3 memories.");
    await userEvent.click(apply());
    expect(onAplicar).toHaveBeenCalledWith("TRACK", "LEVEL", "100");
  });

  // The summary follows the editor's commits only: Enter, leaving the field, or a picked entry.
  it.each([
    { typed: "150.5", then: "", shown: "120.0" },
    { typed: "150.5", then: "{Enter}", shown: "150.5" },
    { typed: "150.5", then: "{Tab}", shown: "150.5" },
    { typed: "150", then: "{Enter}", shown: "150" },
  ])("shows TEMPO $shown after typing $typed then $then", async ({ typed, then, shown }) => {
    render(<ApplyValueDialog profile={profile} seleccion={[1, 2, 3]} onAplicar={vi.fn()} onCancelar={vi.fn()} />);
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Field" }), "MASTER/TEMPO");
    const input = screen.getByRole("textbox", { name: "Value" });
    await userEvent.clear(input);
    await userEvent.type(input, typed);
    if (then) await userEvent.keyboard(then);
    expect(summary()).toBe(`TEMPO will be set to ${shown} in 3 memories.`);
  });

  it("takes a second commit, also one back to the starting value, and applies what was committed", async () => {
    const onAplicar = vi.fn();
    render(<ApplyValueDialog profile={profile} seleccion={[4]} onAplicar={onAplicar} onCancelar={vi.fn()} />);
    const input = screen.getByRole("textbox", { name: "Value" });
    await userEvent.clear(input);
    await userEvent.type(input, "50{Enter}");
    expect(summary()).toBe("LEVEL will be set to 50 in 1 memory.");
    await userEvent.clear(input);
    await userEvent.type(input, "100{Enter}");
    expect(summary()).toBe("LEVEL will be set to 100 in 1 memory.");
    await userEvent.clear(input);
    await userEvent.type(input, "70");
    expect(summary()).toBe("LEVEL will be set to 100 in 1 memory.");
    // Clicking Apply leaves the field, which commits what it holds.
    await userEvent.click(apply());
    expect(onAplicar).toHaveBeenCalledWith("TRACK", "LEVEL", "70");
  });

  it("disables Apply once an empty text is committed", async () => {
    render(<ApplyValueDialog profile={profile} seleccion={[4]} onAplicar={vi.fn()} onCancelar={vi.fn()} />);
    const input = screen.getByRole("textbox", { name: "Value" });
    await userEvent.clear(input);
    expect(apply()).toBeEnabled();
    await userEvent.keyboard("{Enter}");
    expect(apply()).toBeDisabled();
    expect(summary()).toBe("LEVEL will be set to — in 1 memory.");
  });

  it("starts another field from its own value and takes a picked entry", async () => {
    const onAplicar = vi.fn();
    render(<ApplyValueDialog profile={profile} seleccion={[1, 2]} onAplicar={onAplicar} onCancelar={vi.fn()} />);
    await userEvent.type(screen.getByRole("textbox", { name: "Value" }), "7");
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Field" }), "TRACK/REVERSE");
    expect(summary()).toBe("REVERSE will be set to OFF in 2 memories.");
    await userEvent.click(screen.getByRole("combobox", { name: "Value" }));
    await userEvent.click(screen.getByRole("option", { name: "ON" }));
    expect(summary()).toBe("REVERSE will be set to ON in 2 memories.");
    await userEvent.click(apply());
    expect(onAplicar).toHaveBeenCalledWith("TRACK", "REVERSE", "ON");
  });

  it("reads and sends a tempo with the language's separator turned into a point", async () => {
    await act(async () => {
      await i18n.changeLanguage("es");
    });
    const onAplicar = vi.fn();
    render(<ApplyValueDialog profile={profile} seleccion={[1, 2]} onAplicar={onAplicar} onCancelar={vi.fn()} />);
    await userEvent.selectOptions(screen.getByRole("combobox"), "MASTER/TEMPO");
    const input = screen.getByRole("textbox");
    expect(input).toHaveValue("120,0");
    await userEvent.clear(input);
    await userEvent.type(input, "98,5{Enter}");
    expect(summary()).toContain("98,5");
    await userEvent.click(screen.getByRole("button", { name: "Aplicar" }));
    expect(onAplicar).toHaveBeenCalledWith("MASTER", "TEMPO", "98.5");
  });

  it("offers nothing to apply when the profile has no such field", () => {
    render(
      <ApplyValueDialog
        profile={profileWith([section("NAME", [field("C01", { kind: "char", role: "name_char" })])])}
        seleccion={[1]}
        onAplicar={vi.fn()}
        onCancelar={vi.fn()}
      />,
    );
    expect(apply()).toBeDisabled();
    expect(screen.queryByRole("textbox")).toBeNull();
  });
});
