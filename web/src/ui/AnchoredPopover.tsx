import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cycleTab, focusableIn } from './focus';

const EDGE = 16;
const GAP = 8;

/** Where a popover of the given size goes beside its anchor, in page coordinates. */
export function placePopover(
  anchor: { left: number; right: number; top: number; bottom: number },
  popover: { width: number; height: number },
  viewport: { width: number; height: number; scrollX: number; scrollY: number },
): { left: number; top: number } {
  let left = anchor.right - popover.width;
  left = Math.min(left, viewport.width - EDGE - popover.width);
  left = Math.max(left, EDGE);
  let top = anchor.bottom + GAP;
  const roomAbove = anchor.top - GAP - popover.height >= EDGE;
  if (top + popover.height > viewport.height - EDGE && roomAbove) top = anchor.top - GAP - popover.height;
  top = Math.max(top, EDGE);
  return { left: left + viewport.scrollX, top: top + viewport.scrollY };
}

export function AnchoredPopover({
  anchor,
  label,
  id,
  className,
  onClose,
  children,
}: {
  anchor: HTMLElement | null;
  label: string;
  id?: string;
  className?: string;
  onClose: () => void;
  children?: ReactNode;
}) {
  const popover = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const element = popover.current;
    if (!element || !anchor) return;
    const update = () => {
      const rect = anchor.getBoundingClientRect();
      setPlace(
        placePopover(
          rect,
          { width: element.offsetWidth, height: element.offsetHeight },
          { width: window.innerWidth, height: window.innerHeight, scrollX: window.scrollX, scrollY: window.scrollY },
        ),
      );
    };
    update();
    window.addEventListener('resize', update);
    const observer = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(update) : null;
    observer?.observe(element);
    return () => {
      window.removeEventListener('resize', update);
      observer?.disconnect();
    };
  }, [anchor]);

  useEffect(() => {
    const frame = window.requestAnimationFrame(() => {
      const element = popover.current;
      if (!element) return;
      const first = focusableIn(element)[0];
      (first ?? element).focus({ preventScroll: true });
    });
    return () => window.cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    const outside = (target: EventTarget | null) =>
      target instanceof Node && !popover.current?.contains(target) && !anchor?.contains(target);
    const onPointer = (event: PointerEvent) => outside(event.target) && closeRef.current();
    const onFocus = (event: FocusEvent) => outside(event.target) && closeRef.current();
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('focusin', onFocus);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('focusin', onFocus);
    };
  }, [anchor]);

  return createPortal(
    <div
      ref={popover}
      id={id}
      className={className ? `context-popover ${className}` : 'context-popover'}
      role="dialog"
      aria-label={label}
      tabIndex={-1}
      style={{
        position: 'absolute',
        left: place?.left ?? 0,
        top: place?.top ?? 0,
        visibility: place ? 'visible' : 'hidden',
      }}
      onKeyDown={(event) => {
        const element = popover.current;
        if (!element) return;
        if (event.key === 'Tab') {
          cycleTab(element, event);
          return;
        }
        if (event.key !== 'Escape' || event.nativeEvent.isComposing || event.defaultPrevented) return;
        if (element.querySelector('.datepicker')) return;
        event.preventDefault();
        event.stopPropagation();
        closeRef.current();
        anchor?.focus({ preventScroll: true });
      }}
    >
      {children}
    </div>,
    document.body,
  );
}
