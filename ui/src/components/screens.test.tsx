import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n";
import { Logo } from "./Logo";
import { RadioGroup } from "./RadioGroup";
import { StatusBar, type StatusBarProps } from "./StatusBar";
import { TabPanel, Tabs } from "./Tabs";
import { Toast } from "./Toast";
import { ValidationBanner } from "./ValidationBanner";
import { WelcomeScreen } from "./WelcomeScreen";
import { isMac } from "@/lib/platform";

afterEach(() => vi.useRealTimers());

describe("Tabs", () => {
  function Host() {
    const [active, setActive] = useState("memories");
    return (
      <>
        <Tabs
          tabs={[
            { id: "memories", label: "Memories" },
            { id: "system", label: "System" },
          ]}
          activa={active}
          onChange={setActive}
        />
        <TabPanel id="memories" activa={active}>
          list
        </TabPanel>
        <TabPanel id="system" activa={active}>
          settings
        </TabPanel>
      </>
    );
  }

  it("wraps with the arrows, jumps with Home and End, and leaves the focus where it was", () => {
    render(<Host />);
    const first = screen.getByRole("tab", { name: "Memories" });
    first.focus();
    fireEvent.keyDown(first, { key: "ArrowLeft" });
    expect(screen.getByRole("tab", { name: "System" })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByRole("tabpanel")).toHaveTextContent("settings");
    expect(screen.getByRole("tabpanel")).toHaveAttribute("aria-labelledby", "tab-system");
    expect(first).toHaveFocus();
    expect(first).toHaveAttribute("tabindex", "-1");
    fireEvent.keyDown(first, { key: "Home" });
    expect(first).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(first, { key: "ArrowDown" });
    expect(first).toHaveAttribute("aria-selected", "true");
  });
});

describe("RadioGroup", () => {
  it("moves the choice with the keys and the focus after it on the next frame", () => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame"] });
    function Host() {
      const [value, setValue] = useState("system");
      return (
        <RadioGroup
          etiqueta="Theme"
          valor={value}
          onChange={setValue}
          opciones={[
            { id: "light", etiqueta: "Light" },
            { id: "dark", etiqueta: "Dark" },
            { id: "system", etiqueta: "System" },
          ]}
        />
      );
    }
    render(<Host />);
    const system = screen.getByRole("radio", { name: "System" });
    system.focus();
    fireEvent.keyDown(system, { key: "ArrowRight" });
    act(() => vi.advanceTimersToNextFrame());
    const light = screen.getByRole("radio", { name: "Light" });
    expect(light).toHaveAttribute("aria-checked", "true");
    expect(light).toHaveFocus();
    fireEvent.keyDown(light, { key: "End" });
    expect(system).toHaveAttribute("aria-checked", "true");
    fireEvent.keyDown(system, { key: "ArrowUp" });
    expect(screen.getByRole("radio", { name: "Dark" })).toHaveAttribute("aria-checked", "true");
  });
});

describe("StatusBar", () => {
  const props: StatusBarProps = {
    hayEscena: true,
    conLoop: 1,
    vacias: 0,
    porRevisar: 1,
    sinGuardar: true,
    pedal: "conectado",
    onAjustes: () => {},
  };

  it("words its counters by plural and shows the pedal state", async () => {
    const { rerender } = render(<StatusBar {...props} />);
    expect(screen.getByText("1 needs review")).toBeInTheDocument();
    expect(screen.getByText("0 empty")).toBeInTheDocument();
    expect(document.querySelector("[data-sin-guardar]")).toHaveTextContent("Unsaved changes");
    expect(document.querySelector("[data-pedal-punto]")).not.toBeNull();
    rerender(<StatusBar {...props} porRevisar={2} pedal="desconectado" />);
    expect(screen.getByText("2 need review")).toBeInTheDocument();
    expect(document.querySelector("[data-pedal-estado]")).toHaveTextContent("Pedal disconnected");
    await act(() => i18n.changeLanguage("es"));
    expect(screen.getByText("2 por revisar")).toBeInTheDocument();
  });

  it("without a scene shows only the pedal state and the settings button", () => {
    const onAjustes = vi.fn();
    render(<StatusBar {...props} hayEscena={false} pedal="sin" onAjustes={onAjustes} />);
    expect(document.querySelector("[data-sin-guardar]")).toBeNull();
    expect(screen.queryByText(/with loop/)).toBeNull();
    expect(document.querySelector("[data-pedal-estado]")).toHaveTextContent("No pedal");
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(onAjustes).toHaveBeenCalled();
  });
});

describe("ValidationBanner", () => {
  const orphan = { slot: 3, path: "ROLAND/WAVE/003_1/x.WAV", size_bytes: 10 };

  it("warns with both summaries, the second subdued", () => {
    render(<ValidationBanner report={{ issues: { "2": { kind: "missing" }, "7": { kind: "ambiguous", candidates: 2 } }, orphans: [orphan] }} />);
    const banner = screen.getByRole("status");
    expect(banner).toHaveTextContent("2 memories have a problem with their audio");
    expect(screen.getByText("1 audio file belongs to no memory. The pedal will not play it.")).toHaveClass("text-muted-foreground");
    expect(banner.querySelector("svg")).toHaveClass("text-status-warn");
  });

  it("informs when there are only orphans and draws nothing for a clean report", () => {
    const { rerender, container } = render(<ValidationBanner report={{ issues: {}, orphans: [orphan, orphan] }} />);
    expect(screen.getByRole("status").querySelector("svg")).toHaveClass("text-ring");
    expect(screen.getByRole("status")).toHaveTextContent("2 audio files belong to no memory. The pedal will not play them.");
    rerender(<ValidationBanner report={{ issues: {}, orphans: [] }} />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe("Toast", () => {
  it("closes after its unpaused time, however it was hovered", () => {
    vi.useFakeTimers();
    const onCerrar = vi.fn();
    render(<Toast mensaje="Loop replaced in memory 12" accion={{ etiqueta: "Undo", onClick: () => {} }} onCerrar={onCerrar} />);
    const toast = document.querySelector("[data-toast]")!;
    act(() => vi.advanceTimersByTime(5000));
    fireEvent.pointerEnter(toast);
    act(() => vi.advanceTimersByTime(10000));
    expect(onCerrar).not.toHaveBeenCalled();
    fireEvent.pointerLeave(toast);
    act(() => vi.advanceTimersByTime(2999));
    expect(onCerrar).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onCerrar).toHaveBeenCalledTimes(1);
  });

  it("pauses while the focus is inside and calls the latest onCerrar", () => {
    vi.useFakeTimers();
    const first = vi.fn();
    const latest = vi.fn();
    const action = vi.fn();
    const { rerender } = render(<Toast mensaje="m" accion={{ etiqueta: "Undo", onClick: action }} onCerrar={first} duracion={1000} />);
    const button = screen.getByRole("button", { name: /Undo/ });
    act(() => button.focus());
    act(() => vi.advanceTimersByTime(5000));
    act(() => button.blur());
    rerender(<Toast mensaje="m" accion={{ etiqueta: "Undo", onClick: action }} onCerrar={latest} duracion={1000} />);
    act(() => vi.advanceTimersByTime(1000));
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
    fireEvent.click(button);
    expect(action).toHaveBeenCalled();
    expect(document.querySelector("[data-toast-atajo]")).toHaveTextContent(isMac() ? "⌘Z" : "Ctrl+Z");
  });
});

describe("WelcomeScreen", () => {
  it("invites to connect, and is disabled while connecting", () => {
    const onConnect = vi.fn();
    const { rerender } = render(<WelcomeScreen onConnect={onConnect} conectando={false} />);
    expect(screen.getByRole("heading")).toHaveTextContent("Connect your pedal to get started");
    fireEvent.click(screen.getByRole("button", { name: "Connect pedal" }));
    expect(onConnect).toHaveBeenCalled();
    rerender(<WelcomeScreen onConnect={onConnect} conectando />);
    expect(screen.getByRole("button", { name: "Connecting…" })).toBeDisabled();
  });
});

describe("Logo", () => {
  it("is an image named after the app, as wide as its wordmark", () => {
    render(<Logo className="h-6" />);
    const logo = screen.getByRole("img", { name: "Vandrelico" });
    expect(logo).toHaveAttribute("data-logo", "true");
    expect(logo).toHaveAttribute("viewBox", `0 0 ${39 + 10 * 20 - 6} 24`);
    expect(logo).toHaveClass("h-6");
  });
});
