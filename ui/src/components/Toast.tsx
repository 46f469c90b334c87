import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./ui/button";
import { NoticeBox } from "./ui/notice-box";
import { ariaShortcut, isMac, shortcutHint } from "@/lib/platform";

export interface ToastProps {
  mensaje: string;
  accion: { etiqueta: string; onClick: () => void };
  onCerrar: () => void;
  duracion?: number;
}

/**
 * A notice with one action that closes itself after `duracion` ms of unpaused display; the pointer or
 * the focus inside it pauses the countdown. Its owner gives it a new key to start a fresh one.
 */
export function Toast({ mensaje, accion, onCerrar, duracion = 8000 }: ToastProps) {
  const { t } = useTranslation();
  const [paused, setPaused] = useState(false);
  const remaining = useRef(duracion);
  const latestClose = useRef(onCerrar);
  latestClose.current = onCerrar;

  useEffect(() => {
    if (paused) return;
    const started = Date.now();
    const timer = setTimeout(() => latestClose.current(), remaining.current);
    return () => {
      clearTimeout(timer);
      remaining.current = Math.max(0, remaining.current - (Date.now() - started));
    };
  }, [paused]);

  return (
    <div
      data-toast="true"
      role="status"
      aria-live="polite"
      className="fixed right-4 top-[calc(var(--header-h)+var(--space-4)+var(--space-2))] z-40 max-w-[calc(100vw-2*var(--space-4))] rounded-md bg-popover shadow-lg"
      onPointerEnter={() => setPaused(true)}
      onPointerLeave={() => setPaused(false)}
      onFocus={() => setPaused(true)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setPaused(false);
      }}
    >
      <NoticeBox variante="success" className="items-center">
        <div className="flex items-center gap-3">
          <span data-toast-mensaje="true">{mensaje}</span>
          <Button variant="ghost" size="sm" data-toast-accion="true" aria-keyshortcuts={ariaShortcut("z")} onClick={accion.onClick}>
            {accion.etiqueta}
            <span data-toast-atajo="true" aria-hidden="true" className="text-muted-foreground">
              {isMac() ? t("toast.undoKey") : shortcutHint("z")}
            </span>
          </Button>
        </div>
      </NoticeBox>
    </div>
  );
}
