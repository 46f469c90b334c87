import type { ReactNode } from "react";
import { Cable, FolderOpen, Redo2, Save, Undo2, Unplug, Upload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Logo } from "@/components/Logo";
import { Button, type ButtonProps } from "@/components/ui/button";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "@/components/ui/tooltip";
import { packageName } from "@/lib/paths";
import { ariaShortcut } from "@/lib/platform";

export interface HeaderProps {
  /** A scene is shown. */
  hayEscena: boolean;
  /** Memories with audio, and the total of the counter. */
  conLoop: number;
  total: number;
  rutaPaquete: string | null;
  puedeDeshacer: boolean;
  puedeRehacer: boolean;
  /** The connected pedal's volume. */
  volumen: string | null;
  buscando: boolean;
  /** The write is being planned: Write to pedal says so and waits. */
  comprobando?: boolean;
  onAbrir: () => void;
  onGuardar: () => void;
  onEscribir: () => void;
  onDeshacer: () => void;
  onRehacer: () => void;
  onConectar: () => void;
  onDesconectar: () => void;
}

function Hint({ texto, children }: { texto: string; children: ReactNode }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>{children}</TooltipTrigger>
      <TooltipContent side="bottom" className="max-w-72 whitespace-normal">
        {texto}
      </TooltipContent>
    </Tooltip>
  );
}

const capsule = "flex items-center gap-0.5 rounded-full border border-capsule-border bg-capsule p-1";

/** A round ghost button inside a toolbar capsule, with its tooltip when `hint` is given. */
function CapsuleButton({ hint, size = "sm", ...rest }: ButtonProps & { hint?: string | null }) {
  const button = <Button variant="ghost" size={size} className="rounded-full" {...rest} />;
  return hint ? <Hint texto={hint}>{button}</Hint> : button;
}

/** The window's header: the logo, the counter and package name, the toolbar and the pedal button. */
export function Header(props: HeaderProps) {
  const { t } = useTranslation();
  const { hayEscena, rutaPaquete, volumen, buscando, comprobando = false } = props;
  const name = hayEscena && rutaPaquete ? packageName(rutaPaquete) : null;
  return (
    <header className="flex h-[calc(var(--header-h)+var(--space-4))] shrink-0 items-center gap-[var(--space-6)] px-4">
      <div className="flex min-w-0 items-center gap-3">
        <Logo />
        {hayEscena && (
          <span
            data-contador="true"
            className="shrink-0 rounded-full border border-capsule-border bg-capsule px-3 py-1 font-mono text-sm tabular-nums text-muted-foreground"
          >
            {t("toolbar.counter", { count: props.conLoop, total: props.total })}
          </span>
        )}
        {name !== null && (
          <span data-nombre-escena="true" title={rutaPaquete ?? undefined} className="min-w-0 max-w-[28ch] truncate text-sm font-medium">
            {name}
          </span>
        )}
      </div>
      <TooltipProvider delayDuration={300}>
        <div className="ml-auto flex shrink-0 items-center gap-3">
          <div className={capsule}>
            <CapsuleButton data-abrir="true" onClick={props.onAbrir}>
              <FolderOpen />
              {t("toolbar.open")}
            </CapsuleButton>
            {hayEscena && (
              <CapsuleButton
                hint={volumen ? t("pedal.writeHint", { volume: volumen }) : null}
                data-escribir-pedal="true"
                disabled={buscando || comprobando}
                aria-busy={comprobando || undefined}
                onClick={props.onEscribir}
              >
                <Upload />
                {t(comprobando ? "pedal.planning" : "pedal.write")}
              </CapsuleButton>
            )}
            <CapsuleButton
              hint={t("toolbar.saveHint")}
              data-guardar="true"
              disabled={!hayEscena}
              aria-keyshortcuts={ariaShortcut("s")}
              onClick={props.onGuardar}
            >
              <Save />
              {t("toolbar.save")}
            </CapsuleButton>
          </div>
          <div className={capsule}>
            <CapsuleButton
              hint={t("toolbar.undo")}
              size="icon"
              data-deshacer="true"
              aria-label={t("toolbar.undo")}
              aria-keyshortcuts={ariaShortcut("z")}
              disabled={!props.puedeDeshacer}
              onClick={props.onDeshacer}
            >
              <Undo2 />
            </CapsuleButton>
            <CapsuleButton
              hint={t("toolbar.redo")}
              size="icon"
              data-rehacer="true"
              aria-label={t("toolbar.redo")}
              aria-keyshortcuts={`${ariaShortcut("Shift+z")} ${ariaShortcut("y")}`}
              disabled={!props.puedeRehacer}
              onClick={props.onRehacer}
            >
              <Redo2 />
            </CapsuleButton>
          </div>
          {volumen ? (
            <Button variant="outline" size="sm" data-desconectar-pedal="true" onClick={props.onDesconectar}>
              <Unplug />
              {t("pedal.disconnect")}
            </Button>
          ) : (
            hayEscena && (
              <Button size="sm" data-conectar-pedal="true" disabled={buscando} onClick={props.onConectar}>
                <Cable />
                {buscando ? t("pedal.connecting") : t("pedal.connect")}
              </Button>
            )
          )}
        </div>
      </TooltipProvider>
    </header>
  );
}
