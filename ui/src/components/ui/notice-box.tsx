import { forwardRef, type HTMLAttributes, type ReactNode } from "react";
import { CircleAlert, CircleCheck, Info, TriangleAlert } from "lucide-react";
import { mergeClasses } from "@/lib/utils";

export type NoticeVariant = "warning" | "error" | "success" | "info";

const looks: Record<NoticeVariant, { icon: typeof Info; iconClass: string; box: string }> = {
  warning: { icon: TriangleAlert, iconClass: "text-status-warn", box: "bg-status-warn-tint" },
  error: { icon: CircleAlert, iconClass: "text-primary-text", box: "bg-primary-tint" },
  success: { icon: CircleCheck, iconClass: "text-status-loop", box: "bg-status-loop-tint" },
  info: { icon: Info, iconClass: "text-ring", box: "bg-ring-tint" },
};

export interface NoticeBoxProps extends Omit<HTMLAttributes<HTMLDivElement>, "title"> {
  variante?: NoticeVariant;
  disposicion?: string;
  titulo?: ReactNode;
}

export const NoticeBox = forwardRef<HTMLDivElement, NoticeBoxProps>(function NoticeBox(
  { variante = "warning", disposicion = "box", titulo, className, children, ...rest },
  ref,
) {
  const look = looks[variante];
  const Icon = look.icon;
  return (
    <div
      ref={ref}
      data-aviso="true"
      className={mergeClasses(
        "flex items-start gap-3 rounded-md p-3 text-status",
        look.box,
        disposicion !== "box" && "mx-2 mb-2 shrink-0",
        className,
      )}
      {...rest}
    >
      <Icon aria-hidden="true" className={mergeClasses("mt-0.5 size-4 shrink-0", look.iconClass)} />
      <div className="flex min-w-0 flex-col gap-1">
        {titulo != null && <div className="font-medium text-foreground">{titulo}</div>}
        <div className={titulo != null ? "text-muted-foreground" : "text-foreground"}>{children}</div>
      </div>
    </div>
  );
});
