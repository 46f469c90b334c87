import { Settings, TriangleAlert, Unplug } from "lucide-react";
import { useTranslation } from "react-i18next";
import { ariaShortcut, isMac } from "@/lib/platform";
import { mergeClasses } from "@/lib/utils";
import { Button } from "./ui/button";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "./ui/tooltip";

export type PedalState = "conectado" | "desconectado" | "sin";

export interface StatusBarProps {
  hayEscena: boolean;
  conLoop: number;
  vacias: number;
  porRevisar: number;
  sinGuardar: boolean;
  pedal: PedalState;
  onAjustes: () => void;
}

function Dot({ className }: { className: string }) {
  return <span aria-hidden="true" className={mergeClasses("inline-block size-2 shrink-0 rounded-full", className)} />;
}

function Counter({ dot, text }: { dot: string; text: string }) {
  return (
    <span className="flex items-center gap-1.5 tabular-nums">
      <Dot className={dot} />
      {text}
    </span>
  );
}

export function StatusBar({ hayEscena, conLoop, vacias, porRevisar, sinGuardar, pedal, onAjustes }: StatusBarProps) {
  const { t } = useTranslation();
  return (
    <footer
      data-pie="true"
      className="flex h-[calc(var(--footer-h)+var(--space-4))] shrink-0 items-center gap-[var(--space-5)] py-2 pl-4 pr-2 text-sm text-subtle-foreground"
    >
      {hayEscena && (
        <>
          <Counter dot="bg-status-loop" text={t("status.withLoop", { count: conLoop })} />
          <Counter dot="bg-status-empty" text={t("status.empty", { count: vacias })} />
          <Counter dot="bg-status-warn" text={t("status.needsReview", { count: porRevisar })} />
          {sinGuardar && (
            <span data-sin-guardar="true" title={t("toolbar.unsaved")} className="flex items-center gap-1.5">
              <Dot className="bg-primary" />
              {t("toolbar.unsaved")}
            </span>
          )}
        </>
      )}
      <span data-pedal-estado={pedal} className="ml-auto flex items-center gap-1.5">
        {pedal === "conectado" ? (
          <>
            <span aria-hidden="true" data-pedal-punto="true" className="inline-block size-2 shrink-0 rounded-full bg-status-loop" />
            {t("status.pedalConnected")}
          </>
        ) : pedal === "desconectado" ? (
          <>
            <TriangleAlert aria-hidden="true" className="size-4 text-status-warn" />
            {t("status.pedalDisconnected")}
          </>
        ) : (
          <>
            <Unplug aria-hidden="true" className="size-4 text-subtle-foreground" />
            {t("status.noPedal")}
          </>
        )}
      </span>
      <TooltipProvider delayDuration={300}>
        <Tooltip>
          <TooltipTrigger asChild>
            <Button
              variant="ghost"
              size="icon"
              className="rounded-full"
              data-ajustes-abrir="true"
              aria-label={t("settings.open")}
              aria-keyshortcuts={ariaShortcut(",")}
              onClick={onAjustes}
            >
              <Settings />
            </Button>
          </TooltipTrigger>
          <TooltipContent side="top">
            {t("settings.open")} <span className="font-mono">{isMac() ? "⌘ ," : "Ctrl+,"}</span>
          </TooltipContent>
        </Tooltip>
      </TooltipProvider>
    </footer>
  );
}
