import { useEffect, useRef, useState, type FocusEvent } from "react";
import { Info } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "./tooltip";

export interface FieldHelpProps {
  campo: string;
  texto: string;
}

/** The "i" beside a field label: opens on hover after 150 ms, at once from the keyboard. */
export function FieldHelp({ campo, texto }: FieldHelpProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const byKeyboard = useRef(false);

  const onFocus = (e: FocusEvent<HTMLButtonElement>) => {
    if (e.currentTarget.matches(":focus-visible")) {
      byKeyboard.current = true;
      setOpen(true);
    }
  };
  const onBlur = () => {
    byKeyboard.current = false;
    setOpen(false);
  };
  // Escape closes only the tooltip: caught on the window before a dialog's own listener sees it.
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      byKeyboard.current = false;
      setOpen(false);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [open]);

  return (
    <TooltipProvider delayDuration={150}>
      <Tooltip
        open={open}
        onOpenChange={(next) => {
          if (!next && byKeyboard.current) return;
          setOpen(next);
        }}
      >
        <TooltipTrigger asChild>
          <button
            type="button"
            data-ayuda-campo="true"
            aria-label={t("panel.help", { field: campo })}
            className="inline-flex size-4 items-center justify-center rounded-full text-muted-foreground hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
            onFocus={onFocus}
            onBlur={onBlur}
          >
            <Info aria-hidden="true" className="size-3.5" />
          </button>
        </TooltipTrigger>
        <TooltipContent side="top" className="max-h-60 w-max max-w-72 overflow-y-auto whitespace-normal text-xs">
          {texto}
        </TooltipContent>
      </Tooltip>
    </TooltipProvider>
  );
}
