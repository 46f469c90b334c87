import {
  createContext,
  forwardRef,
  useCallback,
  useContext,
  useEffect,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type KeyboardEvent,
} from "react";
import { createPortal } from "react-dom";
import { ChevronDown } from "lucide-react";
import { mergeClasses } from "@/lib/utils";
import { fieldLook } from "./input";

export interface ComboboxOption {
  id: string;
  etiqueta: string;
}

export interface ComboboxProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "onChange" | "value"> {
  opciones: ComboboxOption[];
  valor: string;
  onChange: (id: string) => void;
  etiqueta?: string;
}

const TYPE_AHEAD_MS = 500;

/**
 * True while the comboboxes below may not change: an open list closes and nothing is chosen. The
 * list is drawn at the end of the page, outside any area made inert around its button.
 */
export const ListsClosed = createContext(false);

function isPrintable(e: KeyboardEvent): boolean {
  return e.key.length === 1 && e.key !== " " && !e.metaKey && !e.ctrlKey && !e.altKey;
}

/** The first option, going round from `from`, whose label starts with the typed text. */
export function typeAheadMatch(opciones: ComboboxOption[], typed: string, from: number): number {
  const n = opciones.length;
  for (let step = 0; step < n; step++) {
    const i = (from + step) % n;
    if (opciones[i].etiqueta.toLowerCase().startsWith(typed)) return i;
  }
  return -1;
}

interface Place {
  left: number;
  top: number;
  width: number;
}

/** A single-choice list box whose focus never leaves its button. */
export const Combobox = forwardRef<HTMLButtonElement, ComboboxProps>(function Combobox(
  { opciones, valor, onChange, etiqueta, className, onKeyDown, onClick, ...rest },
  ref,
) {
  const buttonRef = useRef<HTMLButtonElement>(null);
  useImperativeHandle(ref, () => buttonRef.current as HTMLButtonElement);
  const listRef = useRef<HTMLUListElement>(null);
  const listId = useId();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [place, setPlace] = useState<Place>({ left: 0, top: 0, width: 0 });
  const [listLabel, setListLabel] = useState<string | undefined>(undefined);
  const typed = useRef({ text: "", at: 0 });
  const closed = useContext(ListsClosed);
  if (closed && open) setOpen(false);

  const found = opciones.findIndex((o) => o.id === valor);
  const selected = found < 0 ? 0 : found;

  const measure = useCallback((): boolean => {
    const button = buttonRef.current;
    if (!button) return false;
    const r = button.getBoundingClientRect();
    if (r.bottom < 0 || r.top > window.innerHeight) return false;
    setPlace({ left: r.left, top: r.bottom + 4, width: r.width });
    return true;
  }, []);

  const openList = () => {
    if (closed) return;
    measure();
    setListLabel(etiqueta ?? buttonRef.current?.labels?.[0]?.textContent ?? undefined);
    setActive(selected);
    setOpen(true);
  };

  const choose = (i: number) => {
    const option = opciones[i];
    setOpen(false);
    if (option && !closed) onChange(option.id);
  };

  // Outside presses close; scrolling and resizing follow the button or close when it has left the window.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (e: Event) => {
      const target = e.target as Node;
      if (listRef.current?.contains(target) || buttonRef.current?.contains(target)) return;
      setOpen(false);
    };
    const onMove = (e: Event) => {
      if (e.type === "scroll" && listRef.current?.contains(e.target as Node)) return;
      if (!measure()) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("scroll", onMove, true);
    window.addEventListener("resize", onMove);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("scroll", onMove, true);
      window.removeEventListener("resize", onMove);
    };
  }, [open, measure]);

  useLayoutEffect(() => {
    if (!open) return;
    const option = listRef.current?.querySelector<HTMLElement>(`[id="${listId}-op-${active}"]`);
    option?.scrollIntoView?.({ block: "nearest" });
  });

  const typeAhead = (key: string, current: number): number => {
    const now = Date.now();
    const buffer = now - typed.current.at < TYPE_AHEAD_MS ? typed.current.text + key.toLowerCase() : key.toLowerCase();
    typed.current = { text: buffer, at: now };
    return typeAheadMatch(opciones, buffer, buffer.length === 1 ? current + 1 : current);
  };

  const handleKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    onKeyDown?.(e);
    if (e.defaultPrevented || opciones.length === 0) return;
    if (isPrintable(e)) {
      const match = typeAhead(e.key, open ? active : selected);
      if (match < 0) return;
      if (open) setActive(match);
      else if (!closed) onChange(opciones[match].id);
      return;
    }
    typed.current = { text: "", at: 0 };
    if (!open) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp" || e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        openList();
      }
      return;
    }
    const last = opciones.length - 1;
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        setActive((a) => Math.min(a + 1, last));
        break;
      case "ArrowUp":
        e.preventDefault();
        setActive((a) => Math.max(a - 1, 0));
        break;
      case "Home":
        e.preventDefault();
        setActive(0);
        break;
      case "End":
        e.preventDefault();
        setActive(last);
        break;
      case "Enter":
      case " ":
        e.preventDefault();
        choose(active);
        break;
      case "Escape":
        e.preventDefault();
        e.stopPropagation();
        setOpen(false);
        break;
      case "Tab":
        setOpen(false);
        break;
    }
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open ? `${listId}-op-${active}` : undefined}
        aria-label={etiqueta}
        className={mergeClasses(fieldLook, "relative truncate pl-3 pr-9 text-left text-sm", className)}
        onClick={(e) => {
          onClick?.(e);
          if (open) setOpen(false);
          else openList();
        }}
        onKeyDown={handleKeyDown}
        {...rest}
      >
        {opciones[selected]?.etiqueta ?? ""}
        <ChevronDown aria-hidden="true" className="pointer-events-none absolute right-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" />
      </button>
      {open &&
        createPortal(
          <ul
            ref={listRef}
            id={listId}
            role="listbox"
            aria-label={listLabel}
            data-desplegable-lista="true"
            style={{ left: place.left, top: place.top, width: place.width }}
            className="fixed z-70 max-h-60 overflow-y-auto rounded-xl border bg-background p-1 text-sm shadow-lg"
          >
            {opciones.map((option, i) => (
              <li
                key={option.id}
                id={`${listId}-op-${i}`}
                role="option"
                aria-selected={i === selected}
                data-opcion={option.id}
                className={mergeClasses(
                  "flex h-7 cursor-default items-center rounded-md px-2",
                  (i === active || i === selected) && "bg-accent",
                  i === selected && "font-medium",
                )}
                onMouseDown={(e) => e.preventDefault()}
                onMouseEnter={() => setActive(i)}
                onClick={() => choose(i)}
              >
                {option.etiqueta}
              </li>
            ))}
          </ul>,
          document.body,
        )}
    </>
  );
});
