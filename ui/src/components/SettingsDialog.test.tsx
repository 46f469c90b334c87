import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "@/hooks/use-theme";
import { i18n, LANGUAGE_KEY } from "@/i18n";
import { setBridge } from "@/lib/api/bridge";
import type { DeviceProfile } from "@/lib/api/types";
import { FakeBridge, ok } from "@/test/fake-bridge";
import { fakeSystemScheme } from "@/test/media";
import { compatiblePedals, SettingsDialog } from "./SettingsDialog";

const profile = { id: "rc-5", firmware: [{ version: "1.00", notes: "" }, { version: "1.10", notes: "" }] } as DeviceProfile;

let bridge: FakeBridge;
beforeEach(() => {
  fakeSystemScheme(true);
  bridge = new FakeBridge(() => ok(null));
  setBridge(bridge);
});
afterEach(() => vi.unstubAllGlobals());

function open(perfil: DeviceProfile | null = profile, onCerrar = vi.fn()) {
  render(
    <ThemeProvider>
      <button>opener</button>
      <SettingsDialog perfil={perfil} onCerrar={onCerrar} />
    </ThemeProvider>,
  );
  return onCerrar;
}

describe("SettingsDialog", () => {
  it("opens with Dark chosen and focused, the language on automatic, the version and the pedal", async () => {
    open();
    const dark = screen.getByRole("radio", { name: "Dark" });
    expect(dark).toHaveAttribute("aria-checked", "true");
    expect(dark).toHaveFocus();
    expect(screen.getByRole("combobox", { name: "Language" })).toHaveTextContent("Automatic (system)");
    await waitFor(() => expect(document.querySelector("[data-ajustes-version]")).toHaveTextContent("0.1.0"));
    expect(document.querySelector("[data-ajustes-pedales]")).toHaveTextContent("RC-5 · firmware 1.10");
    expect(document.querySelector("[data-ajustes-enlaces]")).toBeNull();
  });

  it("shows dashes without a profile and while the version is unknown", () => {
    setBridge(null);
    open(null);
    expect(document.querySelector("[data-ajustes-version]")).toHaveTextContent("—");
    expect(document.querySelector("[data-ajustes-pedales]")).toHaveTextContent("—");
  });

  it("shows the bare model when the firmware list is empty", () => {
    expect(compatiblePedals({ ...profile, firmware: [] }, (v) => v)).toBe("RC-5");
    expect(compatiblePedals(null, (v) => v)).toBe("—");
  });

  it("switches the theme at once and stores it", () => {
    open();
    fireEvent.click(screen.getByRole("radio", { name: "Light" }));
    expect(localStorage.getItem("vandrelico-theme-mode")).toBe("light");
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });

  it("switches to French at once, keeps the language names, and tells the menu", async () => {
    open();
    fireEvent.click(screen.getByRole("combobox", { name: "Language" }));
    fireEvent.click(screen.getByRole("option", { name: "Français" }));
    await waitFor(() => expect(screen.getByRole("dialog", { name: "Réglages" })).toBeInTheDocument());
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("fr");
    await waitFor(() => expect(bridge.callsOf("set_menu_language").map((c) => c.args)).toEqual([{ idioma: "fr" }]));
    fireEvent.click(screen.getByRole("combobox", { name: "Langue" }));
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
      "Automatique (système)",
      "English",
      "Español",
      "Français",
    ]);
  });

  it("going back to automatic removes the stored setting and applies the system language", async () => {
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["en-US"]);
    localStorage.setItem(LANGUAGE_KEY, "es");
    await act(() => i18n.changeLanguage("es"));
    open();
    const combo = screen.getByRole("combobox", { name: "Idioma" });
    expect(combo).toHaveTextContent("Español");
    fireEvent.click(combo);
    fireEvent.click(screen.getByRole("option", { name: "Automático del sistema" }));
    await waitFor(() => expect(screen.getByRole("dialog", { name: "Settings" })).toBeInTheDocument());
    expect(localStorage.getItem(LANGUAGE_KEY)).toBeNull();
  });

  it("closes by its close button, its exit button and Escape, but Escape in the open list only closes the list", () => {
    const onCerrar = open();
    const [headerClose, footerExit] = screen.getAllByRole("button", { name: "Close" });
    fireEvent.click(headerClose);
    expect(onCerrar).toHaveBeenCalledTimes(1);
    fireEvent.click(footerExit);
    expect(onCerrar).toHaveBeenCalledTimes(2);
    const combo = screen.getByRole("combobox", { name: "Language" });
    fireEvent.keyDown(combo, { key: "ArrowDown" });
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    fireEvent.keyDown(combo, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onCerrar).toHaveBeenCalledTimes(2);
    fireEvent.keyDown(combo, { key: "Escape" });
    expect(onCerrar).toHaveBeenCalledTimes(3);
  });
});
