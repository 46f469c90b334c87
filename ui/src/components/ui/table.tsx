import { forwardRef, type HTMLAttributes, type TdHTMLAttributes, type ThHTMLAttributes } from "react";
import { mergeClasses } from "@/lib/utils";

export const Table = forwardRef<HTMLTableElement, HTMLAttributes<HTMLTableElement>>(function Table({ className, ...rest }, ref) {
  return (
    <div className="relative w-full overflow-auto">
      <table ref={ref} className={mergeClasses("w-full caption-bottom text-sm", className)} {...rest} />
    </div>
  );
});

export const TableHeader = forwardRef<HTMLTableSectionElement, HTMLAttributes<HTMLTableSectionElement>>(function TableHeader(
  { className, ...rest },
  ref,
) {
  return <thead ref={ref} className={mergeClasses("[&_tr]:border-b", className)} {...rest} />;
});

export const TableBody = forwardRef<HTMLTableSectionElement, HTMLAttributes<HTMLTableSectionElement>>(function TableBody(
  { className, ...rest },
  ref,
) {
  return <tbody ref={ref} className={mergeClasses("[&_tr:last-child]:border-0", className)} {...rest} />;
});

export const TableFooter = forwardRef<HTMLTableSectionElement, HTMLAttributes<HTMLTableSectionElement>>(function TableFooter(
  { className, ...rest },
  ref,
) {
  return (
    <tfoot ref={ref} className={mergeClasses("border-t bg-muted-half font-medium [&>tr]:last:border-b-0", className)} {...rest} />
  );
});

export const TableRow = forwardRef<HTMLTableRowElement, HTMLAttributes<HTMLTableRowElement>>(function TableRow(
  { className, ...rest },
  ref,
) {
  return (
    <tr
      ref={ref}
      className={mergeClasses("border-b transition-colors hover:bg-muted-half data-[state=selected]:bg-muted", className)}
      {...rest}
    />
  );
});

// A cell holding a checkbox drops its right padding: callers pass "pr-0" (the window's engine has no :has()).
export const TableHead = forwardRef<HTMLTableCellElement, ThHTMLAttributes<HTMLTableCellElement>>(function TableHead(
  { className, ...rest },
  ref,
) {
  return (
    <th
      ref={ref}
      className={mergeClasses(
        "h-12 px-4 text-left align-middle font-medium text-muted-foreground",
        className,
      )}
      {...rest}
    />
  );
});

export const TableCell = forwardRef<HTMLTableCellElement, TdHTMLAttributes<HTMLTableCellElement>>(function TableCell(
  { className, ...rest },
  ref,
) {
  return <td ref={ref} className={mergeClasses("p-4 align-middle", className)} {...rest} />;
});

export const TableCaption = forwardRef<HTMLTableCaptionElement, HTMLAttributes<HTMLTableCaptionElement>>(function TableCaption(
  { className, ...rest },
  ref,
) {
  return <caption ref={ref} className={mergeClasses("mt-4 text-sm text-muted-foreground", className)} {...rest} />;
});
