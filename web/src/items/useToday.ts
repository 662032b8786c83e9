import { useEffect, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { todayIn } from './dates';

/** The user's today in the account's zone; it turns over at midnight while a page stays open. */
export function useToday(): string {
  const { timezone } = useLocale();
  const [today, setToday] = useState(() => todayIn(timezone));
  useEffect(() => {
    setToday(todayIn(timezone));
    const timer = window.setInterval(() => setToday(todayIn(timezone)), 60_000);
    return () => window.clearInterval(timer);
  }, [timezone]);
  return today;
}
