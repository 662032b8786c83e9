import {
  createContext,
  useContext,
  useLayoutEffect,
  useRef,
  type ButtonHTMLAttributes,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
} from 'react';
import { createPortal, flushSync } from 'react-dom';
import { useLocale } from '../i18n/LocaleContext';
import { cycleTab, focusableIn, isEditableTarget, isVisible, platformKeyLabel } from './focus';

const InModal = createContext(false);

const FIRST_FIELD = 'input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [contenteditable="true"]';

/** The command a key press asks of a dialog: "submit", a letter, or nothing. */
export function modalCommandOf(event: {
  key: string;
  repeat: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
  target: EventTarget | null;
}): string | null {
  if (event.repeat || event.isComposing || event.defaultPrevented || event.altKey || event.shiftKey) return null;
  if (event.metaKey || event.ctrlKey) return event.key === 'Enter' ? 'submit' : null;
  if (isEditableTarget(event.target)) return null;
  if (event.key.length !== 1) return null;
  return event.key.toLowerCase();
}

export function ModalDialog({
  title,
  onClose,
  closeLabel = 'fechar',
  className,
  headerActions,
  children,
}: {
  title: string;
  onClose: () => void;
  closeLabel?: string;
  className?: string;
  headerActions?: ReactNode;
  children?: ReactNode;
}) {
  const { t } = useLocale();
  const dialog = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    const root = dialog.current;
    const body = root?.querySelector<HTMLElement>('.modal-body');
    const field = body?.querySelector<HTMLElement>(FIRST_FIELD);
    const first = field ?? (body ? focusableIn(body)[0] : undefined) ?? (root ? focusableIn(root)[0] : undefined);
    (first ?? root)?.focus();
    return () => {
      document.body.style.overflow = overflow;
      if (previous && previous.isConnected) previous.focus({ preventScroll: true });
    };
  }, []);

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const root = dialog.current;
    if (!root) return;
    const native = event.nativeEvent;
    const target = event.target as HTMLElement;
    // Keys of a dialog opened inside this one are that dialog's.
    const owner = target.closest('[role="dialog"]');
    if (owner && owner !== root && root.contains(owner) && !owner.classList.contains('datepicker')) return;
    if (owner && owner !== root && !root.contains(owner)) return;

    if (event.key === 'Tab') {
      cycleTab(root, event);
      return;
    }
    const composing = native.isComposing;
    if (event.key === 'Escape' && target.isContentEditable && !event.repeat && !composing && !event.defaultPrevented) {
      event.preventDefault();
      closeRef.current();
      return;
    }
    const submitKeys =
      (event.metaKey || event.ctrlKey) && event.key === 'Enter' && !event.altKey && !event.shiftKey && !composing;
    const command = modalCommandOf({
      key: event.key,
      repeat: event.repeat,
      isComposing: composing,
      defaultPrevented: event.defaultPrevented,
      altKey: event.altKey,
      shiftKey: event.shiftKey,
      metaKey: event.metaKey,
      ctrlKey: event.ctrlKey,
      target,
    });
    if (command) {
      const button = Array.from(root.querySelectorAll<HTMLButtonElement>('button[data-modal-command]')).find(
        (candidate) =>
          candidate.dataset.modalCommand === command &&
          !candidate.disabled &&
          isVisible(candidate) &&
          candidate.closest('[role="dialog"]:not(.datepicker)') === root,
      );
      if (button) {
        event.preventDefault();
        event.stopPropagation();
        const field = isEditableTarget(target) ? target : null;
        // Leaving the field first commits what it holds (a date box commits on blur),
        // and that change must reach the button before it is pressed.
        if (field) flushSync(() => field.blur());
        button.click();
        if (field && field.isConnected) field.focus({ preventScroll: true });
        return;
      }
    }
    if (submitKeys) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    if (event.key === 'Escape' && !event.repeat && !composing && !event.defaultPrevented) {
      if (root.querySelector('.datepicker')) return;
      event.preventDefault();
      event.stopPropagation();
      closeRef.current();
    }
  };

  return createPortal(
    <div className="modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div
        ref={dialog}
        className={className ? `modal ${className}` : 'modal'}
        role="dialog"
        aria-modal="true"
        aria-label={t(title)}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        onClick={(event) => event.stopPropagation()}
      >
        <div className={headerActions ? 'modal-head modal-head-has-actions' : 'modal-head'}>
          <h2 className="modal-title">{t(title)}</h2>
          <div className="modal-head-actions">
            {headerActions}
            <button type="button" className="btn btn-small btn-ghost" aria-keyshortcuts="Escape" onClick={onClose}>
              {t(closeLabel)} <span className="modal-key">Esc</span>
            </button>
          </div>
        </div>
        <InModal.Provider value={true}>
          <div className="modal-body">{children}</div>
        </InModal.Provider>
      </div>
    </div>,
    document.body,
  );
}

export function ModalCommand({
  primary = false,
  shortcut,
  children,
  className,
  type = 'button',
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { primary?: boolean; shortcut?: string }) {
  const inModal = useContext(InModal);
  const classes = className ?? (primary ? 'btn btn-primary' : 'btn');
  if (!inModal) {
    return (
      <button type={type} className={classes} {...rest}>
        {children}
      </button>
    );
  }
  const command = primary ? 'submit' : shortcut?.toLowerCase();
  return (
    <button
      type={type}
      className={classes}
      data-modal-command={command}
      aria-keyshortcuts={primary ? 'Meta+Enter Control+Enter' : command}
      {...rest}
    >
      <span className="modal-action-label">{children}</span>
      {(primary || command) && <span className="modal-key">{primary ? platformKeyLabel('↵') : command}</span>}
    </button>
  );
}

/** True while a modal dialog is on screen; global shortcuts stand aside then. */
export function isModalOpen(): boolean {
  return document.querySelector('.modal[role="dialog"]') !== null;
}
