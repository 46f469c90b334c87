import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { mergeClasses } from "@/lib/utils";
import { Button } from "./button";

export interface FooterAction {
  etiqueta: string;
  onClick: () => void;
  deshabilitado?: boolean;
}

export interface ExitAction {
  etiqueta: string;
  onClick: () => void;
}

export interface DialogFrameProps {
  titulo: string;
  marca?: string;
  ancho?: "sm" | "md";
  panel?: boolean;
  lineas?: boolean;
  descripcion?: ReactNode;
  cuerpo?: ReactNode;
  consecuencia?: ReactNode;
  alerta?: ReactNode;
  resumen?: ReactNode;
  izquierda?: FooterAction;
  salida?: ExitAction;
  sinCancelar?: boolean;
  /** Cancel drawn disabled; the owner also ignores Escape meanwhile (its onCancelar). */
  cancelarDeshabilitado?: boolean;
  secundario?: FooterAction;
  confirmar?: string;
  confirmarDeshabilitado?: boolean;
  onConfirmar?: () => void;
  onCancelar: () => void;
  sinPie?: boolean;
  children?: ReactNode;
}

const FIRST_FIELD = "[data-dialogo-cuerpo] input, [data-dialogo-cuerpo] select, [data-dialogo-cuerpo] textarea";
/** What Tab can reach (less what is disabled). */
export const TABBABLE = "input, select, textarea, button, [href], [tabindex]:not([tabindex='-1'])";

/** The modal frame of every dialog. It never closes itself: its owner removes it. */
export function DialogFrame(props: DialogFrameProps) {
  const { t } = useTranslation();
  const dialogRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const [overflows, setOverflows] = useState(false);
  const onCancelar = useRef(props.onCancelar);
  onCancelar.current = props.onCancelar;

  // Focus moves in when the dialog opens and goes back where it was when it goes away.
  useLayoutEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const dialog = dialogRef.current;
    if (dialog) {
      const target =
        dialog.querySelector<HTMLElement>("[data-foco-inicial]") ??
        dialog.querySelector<HTMLElement>(FIRST_FIELD) ??
        dialog.querySelector<HTMLElement>("[data-dialogo-pie] button") ??
        dialog;
      target.focus();
    }
    return () => {
      if (previous && previous.isConnected) previous.focus();
    };
  }, []);

  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    const check = () => setOverflows(body.scrollHeight > body.clientHeight + 1);
    check();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(check);
    observer.observe(body);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const dialog = dialogRef.current;
      if (!dialog) return;
      // Keys belong to the dialog on top (the last drawn), never to one under it.
      const frames = document.querySelectorAll('[role="dialog"][aria-modal="true"]');
      if (frames[frames.length - 1] !== dialog) return;
      if (e.key === "Escape") {
        // An open list box inside the dialog takes its own Escape.
        if ((e.target as Element | null)?.closest?.('[aria-expanded="true"]')) return;
        e.preventDefault();
        e.stopPropagation();
        onCancelar.current();
        return;
      }
      if (e.key !== "Tab") return;
      const candidates = Array.from(dialog.querySelectorAll<HTMLElement>(TABBABLE)).filter((el) => !el.hasAttribute("disabled"));
      if (candidates.length === 0) {
        e.preventDefault();
        dialog.focus();
        return;
      }
      const first = candidates[0];
      const last = candidates[candidates.length - 1];
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, []);

  const lines = Boolean(props.panel || props.lineas || overflows);
  const { izquierda, salida, secundario } = props;

  return createPortal(
    <div data-dialogo-fondo="true" className="fixed inset-0 z-50 flex items-center justify-center bg-overlay p-4">
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-label={props.titulo}
        tabIndex={-1}
        data-dialogo={props.marca}
        className={mergeClasses(
          "flex max-h-[85vh] w-full flex-col rounded-lg border bg-popover text-popover-foreground shadow-lg outline-none",
          props.ancho === "md" ? "max-w-[520px]" : "max-w-[440px]",
        )}
      >
        <div
          data-dialogo-cabecera="true"
          className={mergeClasses("flex items-center justify-between gap-4 px-5", lines ? "border-b py-4" : "pt-5")}
        >
          <h2 className="text-base font-semibold">{props.titulo}</h2>
          {props.panel && (
            <Button variant="capsule" size="icon" className="size-8" aria-label={t("dialog.close")} onClick={() => onCancelar.current()}>
              <X />
            </Button>
          )}
        </div>
        <div ref={bodyRef} data-dialogo-cuerpo="true" className="flex min-h-0 flex-col gap-4 overflow-y-auto px-5 py-4">
          {props.descripcion != null && (
            <p data-dialogo-descripcion="true" className="text-status text-muted-foreground">
              {props.descripcion}
            </p>
          )}
          {props.cuerpo != null && (
            <p data-dialogo-texto="true" className="text-sm text-foreground">
              {props.cuerpo}
            </p>
          )}
          {props.consecuencia != null && (
            <p data-dialogo-consecuencia="true" className="-mt-2 text-sm text-muted-foreground">
              {props.consecuencia}
            </p>
          )}
          {props.children}
          {props.alerta}
          {props.resumen != null && (
            <p data-resumen-lote="true" className="text-sm text-foreground">
              {props.resumen}
            </p>
          )}
        </div>
        {!props.sinPie && (
          <div
            data-dialogo-pie="true"
            className={mergeClasses("flex items-center justify-end gap-2 px-5", lines ? "border-t py-4" : "pb-5")}
          >
            {izquierda && (
              <Button
                variant="outline"
                size="sm"
                data-pie-izquierda="true"
                className="mr-auto"
                disabled={izquierda.deshabilitado}
                onClick={izquierda.onClick}
              >
                {izquierda.etiqueta}
              </Button>
            )}
            {salida ? (
              <Button variant="ghost" size="sm" onClick={salida.onClick}>
                {salida.etiqueta}
              </Button>
            ) : (
              !props.sinCancelar && (
                <Button variant="ghost" size="sm" disabled={props.cancelarDeshabilitado} onClick={() => onCancelar.current()}>
                  {t("dialog.cancel")}
                </Button>
              )
            )}
            {secundario && (
              <Button variant="outline" size="sm" disabled={secundario.deshabilitado} onClick={secundario.onClick}>
                {secundario.etiqueta}
              </Button>
            )}
            {props.confirmar != null && (
              <Button size="sm" disabled={props.confirmarDeshabilitado} onClick={props.onConfirmar}>
                {props.confirmar}
              </Button>
            )}
          </div>
        )}
      </div>
    </div>,
    document.body,
  );
}
