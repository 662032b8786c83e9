// The profile form: name, time zone and language of the signed-in account.
import { useEffect, useState, type FormEvent, type KeyboardEvent } from 'react';
import { updateMe } from '../session/api';
import { useSession } from '../session/SessionContext';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { settingsErrorText, settingsTexts, type SettingsTexts } from './texts';
import { TimeZonePicker } from './TimeZonePicker';
import { isKnownTimeZone } from './zones';

export function ProfileSection({ texts, locale }: { texts: SettingsTexts; locale: string }) {
  const { account, updateAccount } = useSession();
  const notify = useNotify();
  const [name, setName] = useState(account.name);
  const [timezone, setTimezone] = useState(account.timezone);
  const [language, setLanguage] = useState(account.locale === 'pt-BR' ? 'pt-BR' : 'en');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // The form follows the account, also when another page changed it.
  useEffect(() => {
    setName(account.name);
    setTimezone(account.timezone);
    setLanguage(account.locale === 'pt-BR' ? 'pt-BR' : 'en');
  }, [account.name, account.timezone, account.locale]);

  const trimmedName = name.trim();
  const changed = trimmedName !== account.name || timezone.trim() !== account.timezone || language !== account.locale;
  const canSave = trimmedName !== '' && changed && !saving;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!canSave) return;
    const zone = timezone.trim();
    if (!isKnownTimeZone(zone)) {
      setError(texts.invalidZone);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const { account: saved } = await updateMe({ name: trimmedName, timezone: zone, locale: language });
      updateAccount(saved);
      notify(settingsTexts(saved.locale).saved);
    } catch (reason) {
      setError(settingsErrorText(reason, locale));
    } finally {
      setSaving(false);
    }
  };

  // Enter in a field submits only while "Save" is enabled.
  const onFieldKey = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (canSave) void submit();
  };

  return (
    <Section title={texts.profile} className="settings-profile">
      <form className="settings-form" onSubmit={submit} noValidate>
        <label className="field">
          <span className="field-label">{texts.name}</span>
          <input
            className="input"
            name="name"
            required
            maxLength={100}
            value={name}
            disabled={saving}
            onChange={(event) => setName(event.target.value)}
            onKeyDown={onFieldKey}
          />
        </label>
        <label className="field">
          <span className="field-label">{texts.email}</span>
          <input className="input" type="email" value={account.email} readOnly disabled={saving} />
          <span className="field-hint">{texts.emailHint}</span>
        </label>
        <div className="field">
          <span className="field-label">{texts.timezone}</span>
          <TimeZonePicker
            value={timezone}
            current={account.timezone}
            onChange={setTimezone}
            disabled={saving}
            texts={texts}
          />
          <span className="field-hint">{texts.timezoneHint}</span>
        </div>
        <label className="field">
          <span className="field-label">{texts.language}</span>
          <select
            className="input"
            value={language}
            disabled={saving}
            onChange={(event) => setLanguage(event.target.value)}
            onKeyDown={onFieldKey}
          >
            <option value="en">English</option>
            <option value="pt-BR">Português (Brasil)</option>
          </select>
          <span className="field-hint">{texts.languageHint}</span>
        </label>
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <div className="settings-actions">
          <button type="submit" className="btn btn-primary" disabled={!canSave}>
            {saving ? texts.saving : texts.save}
          </button>
        </div>
      </form>
    </Section>
  );
}
