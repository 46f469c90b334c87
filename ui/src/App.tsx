import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Logo } from "./components/Logo";
import { SettingsDialog } from "./components/SettingsDialog";
import { StatusBar } from "./components/StatusBar";
import { WelcomeScreen } from "./components/WelcomeScreen";
import { NoticeBox } from "./components/ui/notice-box";
import { currentLanguage } from "./i18n";
import { closeApp, findPedal, getProfile, setMenuLanguage } from "./lib/api/commands";
import { onOpenLink, onOpenSettings, onQuitRequested } from "./lib/api/events";
import { useFailureText } from "./lib/api/failures";
import { isHelpLinkKey, openHelpLink } from "./lib/api/shell";
import type { DeviceProfile } from "./lib/api/types";

/** Command or Control with "," and neither Alt nor Shift. */
export function isSettingsShortcut(e: KeyboardEvent): boolean {
  return (e.metaKey || e.ctrlKey) && !e.altKey && !e.shiftKey && e.key === ",";
}

export function App() {
  const { i18n } = useTranslation();
  const failureText = useFailureText();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [profile, setProfile] = useState<DeviceProfile | null>(null);
  const [finding, setFinding] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);

  const openSettings = useCallback(() => setSettingsOpen(true), []);

  // The application menu follows the interface language, from the start and at every change.
  useEffect(() => {
    setMenuLanguage(currentLanguage()).catch(() => {});
  }, [i18n.resolvedLanguage]);

  useEffect(() => {
    const ends = [
      onOpenSettings(openSettings),
      // Nothing can be unsaved while no scene is open, so a close request closes.
      onQuitRequested(() => void closeApp().catch(() => {})),
      onOpenLink((key) => {
        if (isHelpLinkKey(key)) void openHelpLink(key);
      }),
    ];
    const onKeyDown = (e: KeyboardEvent) => {
      if (!isSettingsShortcut(e)) return;
      e.preventDefault();
      openSettings();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      ends.forEach((end) => end());
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [openSettings]);

  // The settings dialog shows the pedal model; the profile is fetched once, a failure is ignored.
  useEffect(() => {
    if (!settingsOpen || profile) return;
    let current = true;
    getProfile().then(
      (p) => {
        if (current) setProfile(p);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [settingsOpen, profile]);

  const connect = async () => {
    setErrorText(null);
    setFinding(true);
    try {
      await findPedal();
    } catch (failure) {
      setErrorText(failureText(failure));
    } finally {
      setFinding(false);
    }
  };

  return (
    <div className="flex h-full flex-col bg-background-deep">
      <header className="flex h-[calc(var(--header-h)+var(--space-4))] shrink-0 items-center gap-[var(--space-6)] px-4">
        <Logo />
      </header>
      {errorText && (
        <NoticeBox disposicion="banner" variante="error" role="alert" data-error-banner="true">
          {errorText}
        </NoticeBox>
      )}
      <main className="mx-2 flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border bg-background">
        <WelcomeScreen onConnect={() => void connect()} conectando={finding} />
      </main>
      <StatusBar
        hayEscena={false}
        conLoop={0}
        vacias={0}
        porRevisar={0}
        sinGuardar={false}
        pedal="sin"
        onAjustes={openSettings}
      />
      {settingsOpen && <SettingsDialog perfil={profile} onCerrar={() => setSettingsOpen(false)} />}
    </div>
  );
}
