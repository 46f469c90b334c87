import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { ThemeProvider } from "@/hooks/use-theme";
import { i18n } from "@/i18n";
import { setBridge } from "@/lib/api/bridge";
import { FakeBridge, ok, reject } from "@/test/fake-bridge";
import { fakeSystemScheme } from "@/test/media";

let bridge: FakeBridge;
beforeEach(() => {
  fakeSystemScheme(true);
  bridge = new FakeBridge((name) => {
    if (name === "find_pedal") return reject({ code: "link.noReply", detail: "el pedal no responde" });
    if (name === "get_profile") return ok({ id: "rc-5", firmware: [{ version: "1.10", notes: "" }] });
    return ok(null);
  });
  setBridge(bridge);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const renderApp = () =>
  render(
    <ThemeProvider>
      <App />
    </ThemeProvider>,
  );

describe("App", () => {
  it("shows the welcome screen and sends its language to the menu, again on every change", async () => {
    renderApp();
    expect(screen.getByRole("heading", { name: "Connect your pedal to get started" })).toBeInTheDocument();
    await waitFor(() => expect(bridge.callsOf("set_menu_language").map((c) => c.args.idioma)).toEqual(["en"]));
    await act(() => i18n.changeLanguage("fr"));
    await waitFor(() => expect(bridge.callsOf("set_menu_language").map((c) => c.args.idioma)).toEqual(["en", "fr"]));
    expect(screen.getByRole("heading")).toHaveTextContent("Connectez votre pédale pour commencer");
  });

  it("shows a refused connection in words and logs the failure", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    renderApp();
    fireEvent.click(screen.getByRole("button", { name: "Connect pedal" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "The pedal is not responding. Turn it off, turn it on and try again.",
    );
    expect(log).toHaveBeenCalledWith("[vandrelico] link.noReply: el pedal no responde");
    expect(screen.getByRole("button", { name: "Connect pedal" })).toBeEnabled();
  });

  it("opens the settings by shortcut and by the menu, fetching the profile once", async () => {
    renderApp();
    fireEvent.keyDown(window, { key: ",", metaKey: true, shiftKey: true });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.keyDown(window, { key: ",", ctrlKey: true });
    expect(await screen.findByRole("dialog", { name: "Settings" })).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector("[data-ajustes-pedales]")).toHaveTextContent("RC-5 · firmware 1.10"));
    fireEvent.click(screen.getAllByRole("button", { name: "Close" })[0]);
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => bridge.backendEvent.emit("abrir-ajustes", "null"));
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeInTheDocument();
    expect(bridge.callsOf("get_profile")).toHaveLength(1);
  });

  it("closes the app at once when asked to quit with nothing unsaved", async () => {
    renderApp();
    await waitFor(() => expect(bridge.backendEvent.listeners.length).toBeGreaterThan(0));
    await act(async () => bridge.backendEvent.emit("cierre-solicitado", "null"));
    expect(bridge.callsOf("close_app")).toHaveLength(1);
  });
});
