import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SaveProgressDialog, progressPercent } from "./SaveProgressDialog";
import { SaveWithAudioDialog } from "./SaveWithAudioDialog";

const MB = 1024 * 1024;

describe("SaveWithAudioDialog", () => {
  it("counts the files and their size and confirms", () => {
    const onConfirmar = vi.fn();
    render(<SaveWithAudioDialog plan={{ files: 1, total_bytes: MB, free_bytes: null }} onConfirmar={onConfirmar} onCancelar={() => {}} />);
    expect(screen.getByRole("dialog")).toHaveAttribute("data-dialogo", "guardar-con-audio");
    expect(screen.getByRole("dialog")).toHaveTextContent("1 audio file (1 MB) will be copied into the scene.");
    expect(document.querySelector("[data-sin-espacio-aviso]")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(onConfirmar).toHaveBeenCalled();
  });

  it("refuses a destination without room, and Escape cancels", () => {
    const onCancelar = vi.fn();
    render(<SaveWithAudioDialog plan={{ files: 5, total_bytes: 5 * MB, free_bytes: 2 * MB }} onConfirmar={() => {}} onCancelar={onCancelar} />);
    expect(screen.getByRole("dialog")).toHaveTextContent("5 audio files (5 MB) will be copied into the scene.");
    expect(document.querySelector("[data-sin-espacio-aviso]")).toHaveTextContent("Not enough space: 2 MB free. Choose another destination.");
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onCancelar).toHaveBeenCalled();
  });
});

describe("SaveProgressDialog", () => {
  it.each([
    [{ done: 0, total: 0 }, 0],
    [{ done: 1, total: 3 }, 33],
    [{ done: 2, total: 3 }, 67],
    [{ done: 7, total: 5 }, 100],
  ])("%j fills %i percent", (progreso, percent) => {
    expect(progressPercent(progreso)).toBe(percent);
  });

  it("shows the bar and the count, and stays on Escape", () => {
    const onCerrar = vi.fn();
    render(<SaveProgressDialog progreso={{ done: 2, total: 5 }} onCerrar={onCerrar} />);
    const bar = screen.getByRole("progressbar", { name: "Saving the scene" });
    expect(bar).toHaveAttribute("aria-valuemax", "5");
    expect(bar).toHaveAttribute("aria-valuenow", "2");
    expect(document.querySelector("[data-progreso-relleno]")).toHaveStyle({ width: "40%" });
    expect(document.querySelector("[data-progreso-texto]")).toHaveTextContent("2 of 5 audio files");
    expect(screen.queryByRole("button")).toBeNull();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onCerrar).not.toHaveBeenCalled();
  });

  it("turns into the failure view, closed by Understood or Escape", () => {
    const onCerrar = vi.fn();
    render(<SaveProgressDialog progreso={{ done: 0, total: 5 }} fallo="There is no room." onCerrar={onCerrar} />);
    expect(screen.getByRole("dialog")).toHaveAttribute("data-dialogo", "guardando-escena-error");
    expect(screen.getByRole("dialog")).toHaveAccessibleName("The scene could not be saved");
    expect(screen.getByRole("dialog")).toHaveTextContent("There is no room.");
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Understood" }));
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onCerrar).toHaveBeenCalledTimes(2);
  });
});
