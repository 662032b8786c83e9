import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { translateMessage } from '../i18n/translate';
import { useLocale } from '../i18n/LocaleContext';

export type ToastTone = 'ok' | 'error';
interface Toast {
  id: number;
  message: string;
  tone: ToastTone;
}

export type Notify = (message: string, tone?: ToastTone) => void;

export const TOAST_LIFETIME_MS = 4200;

const ToastContext = createContext<Notify>(() => {});

export function useNotify(): Notify {
  return useContext(ToastContext);
}

export function ToastNotifier({ children }: { children?: ReactNode }) {
  const { locale } = useLocale();
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Set<number>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach((timer) => window.clearTimeout(timer));
      pending.clear();
    };
  }, []);

  const notify = useCallback<Notify>((message, tone = 'ok') => {
    const toast: Toast = { id: Date.now() + Math.random(), message, tone };
    setToasts((list) => [...list, toast]);
    const timer = window.setTimeout(() => {
      timers.current.delete(timer);
      setToasts((list) => list.filter((entry) => entry.id !== toast.id));
    }, TOAST_LIFETIME_MS);
    timers.current.add(timer);
  }, []);

  return (
    <ToastContext.Provider value={notify}>
      {children}
      <div className="toast-region" role="status" aria-live="polite">
        {toasts.map((toast) => (
          <div key={toast.id} className={`toast toast-${toast.tone}`}>
            {translateMessage(toast.message, locale)}
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}
