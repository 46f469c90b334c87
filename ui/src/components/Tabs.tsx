import type { HTMLAttributes, KeyboardEvent, ReactNode } from "react";
import { mergeClasses } from "@/lib/utils";

export interface Tab {
  id: string;
  label: string;
}

/** Index reached by a navigation key from `current` among `count` items, or null for other keys. */
export function stepFor(key: string, current: number, count: number, vertical = false): number | null {
  if (key === "ArrowRight" || (vertical && key === "ArrowDown")) return (current + 1) % count;
  if (key === "ArrowLeft" || (vertical && key === "ArrowUp")) return (current - 1 + count) % count;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return null;
}

/** The look of one pill of a tab strip or radio group, chosen or not. */
export function pillClasses(on: boolean, extra?: string): string {
  return mergeClasses(
    "h-8 rounded-full px-4 text-[13px] transition-colors motion-reduce:transition-none",
    "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
    on ? "bg-accent font-semibold text-foreground" : "font-medium text-muted-foreground hover:text-foreground",
    extra,
  );
}

export function SteadyLabel({ text }: { text: string }) {
  return (
    <span className="steady-label" data-texto={text}>
      {text}
    </span>
  );
}

export interface TabsProps {
  tabs: Tab[];
  activa: string;
  onChange: (id: string) => void;
  className?: string;
}

export function Tabs({ tabs, activa, onChange, className }: TabsProps) {
  const current = Math.max(0, tabs.findIndex((tab) => tab.id === activa));
  const onKeyDown = (e: KeyboardEvent) => {
    const next = stepFor(e.key, current, tabs.length);
    if (next === null) return;
    e.preventDefault();
    onChange(tabs[next].id);
  };
  return (
    <div role="tablist" className={mergeClasses("inline-flex gap-1 rounded-full bg-muted p-1", className)}>
      {tabs.map((tab) => {
        const on = tab.id === activa;
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            id={`tab-${tab.id}`}
            aria-selected={on}
            aria-controls={`panel-${tab.id}`}
            tabIndex={on ? 0 : -1}
            className={pillClasses(on)}
            onClick={() => onChange(tab.id)}
            onKeyDown={onKeyDown}
          >
            <SteadyLabel text={tab.label} />
          </button>
        );
      })}
    </div>
  );
}

export interface TabPanelProps extends Omit<HTMLAttributes<HTMLDivElement>, "id"> {
  id: string;
  activa: string;
  children?: ReactNode;
}

export function TabPanel({ id, activa, className, children }: TabPanelProps) {
  if (id !== activa) return null;
  return (
    <div role="tabpanel" id={`panel-${id}`} aria-labelledby={`tab-${id}`} tabIndex={0} className={className}>
      {children}
    </div>
  );
}
