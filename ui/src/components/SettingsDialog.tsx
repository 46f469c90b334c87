import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useTheme, type ThemeMode } from "@/hooks/use-theme";
import { currentLanguage, setLanguage, storedLanguage, type LanguageSetting } from "@/i18n";
import { setMenuLanguage } from "@/lib/api/commands";
import { appVersion, helpLinks, openHelpLink, type HelpLinkKey } from "@/lib/api/shell";
import type { DeviceProfile } from "@/lib/api/types";
import { mergeClasses } from "@/lib/utils";
import { RadioGroup } from "./RadioGroup";
import { Button } from "./ui/button";
import { Combobox } from "./ui/combobox";
import { DialogFrame } from "./ui/dialog-frame";

export function SettingsCard({ id, titulo, children }: { id: string; titulo: string; children?: ReactNode }) {
  return (
    <section data-ajustes-seccion={id} aria-labelledby={`ajustes-${id}`} className="shrink-0 rounded-lg bg-elevated">
      <h3 id={`ajustes-${id}`} className="px-4 py-3 text-sm font-semibold text-foreground">
        {titulo}
      </h3>
      <div className="flex flex-col gap-3 px-4 pb-4">{children}</div>
    </section>
  );
}

export function SettingsRow({ etiqueta, mono, children }: { etiqueta: string; mono?: boolean; children?: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-2 text-sm">
      <span className="text-muted-foreground">{etiqueta}</span>
      <span className={mergeClasses("text-foreground", mono ? "font-mono" : "font-medium")}>{children}</span>
    </div>
  );
}

/** "RC-5 · firmware 1.10" from the profile; "—" without one. */
export function compatiblePedals(perfil: DeviceProfile | null | undefined, firmwareText: (version: string) => string): string {
  if (!perfil) return "—";
  const id = perfil.id.toUpperCase();
  const last = perfil.firmware[perfil.firmware.length - 1];
  return last ? `${id} · ${firmwareText(last.version)}` : id;
}

const LINK_KEYS: HelpLinkKey[] = ["docs", "support", "releaseNotes"];

export interface SettingsDialogProps {
  perfil: DeviceProfile | null;
  onCerrar: () => void;
}

export function SettingsDialog({ perfil, onCerrar }: SettingsDialogProps) {
  const { t } = useTranslation();
  const { mode, setMode } = useTheme();
  const [idioma, setIdioma] = useState<LanguageSetting>(storedLanguage);
  const [version, setVersion] = useState("");

  useEffect(() => {
    let open = true;
    appVersion().then(
      (v) => {
        if (open) setVersion(v);
      },
      () => {},
    );
    return () => {
      open = false;
    };
  }, []);

  const chooseLanguage = async (id: string) => {
    const setting = id as LanguageSetting;
    setIdioma(setting);
    await setLanguage(setting);
    // The menu keeps its previous language when this fails, until the next change.
    setMenuLanguage(currentLanguage()).catch(() => {});
  };

  const links = LINK_KEYS.filter((key) => helpLinks[key].trim() !== "");

  return (
    <DialogFrame
      titulo={t("settings.title")}
      ancho="md"
      panel
      salida={{ etiqueta: t("settings.close"), onClick: onCerrar }}
      onCancelar={onCerrar}
    >
      <div data-ajustes="true" className="flex flex-col gap-3">
        <SettingsCard id="apariencia" titulo={t("settings.appearance.title")}>
          <RadioGroup
            data-ajustes-tema="true"
            etiqueta={t("settings.appearance.label")}
            focoInicial
            valor={mode}
            onChange={(id) => setMode(id as ThemeMode)}
            opciones={[
              { id: "light", etiqueta: t("settings.appearance.light") },
              { id: "dark", etiqueta: t("settings.appearance.dark") },
              { id: "system", etiqueta: t("settings.appearance.system") },
            ]}
          />
        </SettingsCard>
        <SettingsCard id="idioma" titulo={t("settings.language.title")}>
          <Combobox
            data-ajustes-idioma="true"
            etiqueta={t("settings.language.title")}
            valor={idioma}
            onChange={(id) => void chooseLanguage(id)}
            opciones={[
              { id: "auto", etiqueta: t("settings.language.auto") },
              { id: "en", etiqueta: "English" },
              { id: "es", etiqueta: "Español" },
              { id: "fr", etiqueta: "Français" },
            ]}
          />
        </SettingsCard>
        <SettingsCard id="acerca" titulo={t("settings.about.title")}>
          <SettingsRow etiqueta={t("settings.about.appVersion")} mono>
            <span data-ajustes-version="true">{version || "—"}</span>
          </SettingsRow>
          <SettingsRow etiqueta={t("settings.about.compatiblePedals")} mono>
            <span data-ajustes-pedales="true">
              {compatiblePedals(perfil, (v) => t("settings.about.firmware", { version: v }))}
            </span>
          </SettingsRow>
          {links.length > 0 && (
            <div data-ajustes-enlaces="true" className="flex flex-wrap gap-2">
              {links.map((key) => (
                <Button key={key} variant="outline" size="sm" data-ajustes-enlace={key} onClick={() => void openHelpLink(key)}>
                  {t(`settings.about.${key}`)}
                </Button>
              ))}
            </div>
          )}
        </SettingsCard>
      </div>
    </DialogFrame>
  );
}
